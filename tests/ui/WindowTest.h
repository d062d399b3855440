// What the window tests share: the four windows built as start-up builds
// them, for each test anew; a folder of the test's own as the place the
// program starts in; the file chooser stood in for; and small camera files.
#pragma once

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "support/TempDir.h"
#include "support/CameraFile.h"
#include "ui/AboutBox.h"
#include "ui/DiskInUse.h"
#include "ui/ExDirForm.h"
#include "ui/FailBox.h"
#include "ui/Form1.h"
#include "ui/RescueForm.h"
#include "ui/RescueSummary.h"
#include "ui/RescueWork.h"
#include "ui/StartUp.h"
#include "ui/SuccessBox.h"
#include "ui/toolkit/FileControls.h"
#include "ui/toolkit/Testing.h"
#include "ModalDriver.h"

namespace tamberlin::ui {
// A rectangle as a failed expectation prints it.
inline void PrintTo(const Rect& rect, std::ostream* out)
{
    *out << '{' << rect.left << ", " << rect.top << ", " << rect.width << ", " << rect.height << '}';
}
} // namespace tamberlin::ui

namespace tamberlin::test {

// The windows under test, made anew by each test as start-up makes them.
inline AppState app;

// A camera file of an SD14 with camera information, or without, and with a
// JPEG preview, or an image of another format in its place.
inline CameraFile SmallCamera(bool withCamf, bool withPreview = true)
{
    CameraFileOptions options;
    options.model = "SIGMA SD14";
    if (!withCamf) {
        options.camfBody = std::nullopt;
    }
    if (!withPreview) {
        options.previewFormat = 30;
    }
    return MakeCameraFile(options);
}

inline Bytes SmallCameraFile(bool withCamf, bool withPreview = true)
{
    return SmallCamera(withCamf, withPreview).bytes;
}

// The preview every small camera file carries.
inline const Bytes kJpeg = SmallCamera(true).Jpeg();

// Drives and folders as the system gives them, but one drive only, the
// one that holds the test's folder, and that folder as the one the program
// started in.
class TestFolders : public ui::FolderSource {
public:
    explicit TestFolders(std::string start) : start_(std::move(start)) {}
    std::vector<ui::DriveInfo> Drives() override
    {
        const std::string root = DriveRootOf(start_);
        return {{root, root, false}};
    }
    ui::FolderNames Subfolders(const std::string& folder) override
    {
        return ui::SystemFolderSource().Subfolders(folder);
    }
    std::string StartFolder() override { return start_; }

private:
    std::string start_;
};

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        app = {.camfFile = data_ / "tamberlin/X3F.CMF"};
        app.system.fileSystem = madeWith_;
        ui::UseFolderSource(folders_);
        CreateForms(app);
        app.mainWindow->Show();
        ui::testing::ProcessEvents();
    }

    void TearDown() override
    {
        delete app.mainWindow;
        app = {};
        ui::testing::SetFolderOpener(nullptr);
        ui::testing::SetAddressOpener(nullptr);
        ui::UseFolderSource(nullptr);
    }

    // The chooser answers the open dialog with this name, or cancels.
    void Choose(std::optional<std::string> name)
    {
        app.mainWindow->openDialog->SetChooser([name](const ui::OpenDialog&) { return name; });
    }

    // Chooses a menu item with the driver answering; fails on any problem.
    void Run(ui::MenuItem* item, ModalDriver& driver)
    {
        item->Click();
        EXPECT_EQ(driver.Problems(), "");
    }

    // The result dialog's answer: note its text, press OK.
    static ModalDriver::Answer PressOk(std::string* text)
    {
        return [text](ModalDriver::ModalWindow& window) {
            *text = app.resultDialog->resultText->Caption();
            window.Answer(ui::ModalResult::OK);
        };
    }

    // Waits until the batch window's lists have read their folders.
    static void WaitForLists()
    {
        ASSERT_TRUE(ui::testing::WaitFor(
            [] { return !app.batchWindow->fileList->Reading() && !app.batchWindow->folderList->Reading(); }, 5000));
    }

    static int Listed(const std::string& name)
    {
        for (int i = 0; i < app.batchWindow->fileList->Count(); ++i) {
            if (app.batchWindow->fileList->Name(i) == name) {
                return i;
            }
        }
        return -1;
    }

    TempDir dir_;
    TempDir data_;
    // The file system the windows are made with (nullptr: the disk): the
    // previews are read through the one in use as a window is made.
    std::shared_ptr<FileSystem> madeWith_;
    // Shared with the folder readings, which may end after the test.
    std::shared_ptr<TestFolders> folders_ = std::make_shared<TestFolders>(dir_.Path());
};

} // namespace tamberlin::test
