// Tamberlin opened with a photo or a folder, as a file manager's "Open
// with" starts it, and the same dropped on its main window: the batch
// window on the photo's folder with the photo highlighted and its preview
// shown, ready for Extract File, or on the folder.
#include <filesystem>

#include "core/files/Paths.h"
#include "support/JpegImage.h"
#include "ui/toolkit/PathNames.h"
#include "WindowTest.h"

using namespace tamberlin;
using namespace tamberlin::test;

namespace {

// A photo whose preview the pane can show.
Bytes Photo(uint32_t seed) { return MakeCameraFile({.preview = MakeJpeg(600, 400, seed)}).bytes; }

} // namespace

class OpenWithTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        NewFolder(folder_);
        for (const char* name : {"SDIM0001.X3F", "SDIM0002.X3F", "SDIM0003.X3F"}) {
            WriteFile(JoinPath(folder_, name), Photo(static_cast<uint32_t>(name[7] - '0')));
        }
    }

    // Gives the paths to open; look runs with the batch window up, and
    // closes it. The summary the result dialog showed after it, or what
    // went wrong.
    std::string Open(const std::function<void()>& give, const std::function<void()>& look)
    {
        std::string summary;
        ModalDriver driver;
        driver.Expect("ExDirForm", [&](ModalDriver::ModalWindow&) {
            WaitForLists();
            look();
            ui::testing::PressCloseBox(*app.batchWindow);
        });
        driver.Expect("SuccessBox", PressOk(&summary));
        give();
        EXPECT_EQ(driver.Problems(), "");
        return summary;
    }

    static bool PaneShowsAPicture()
    {
        return ui::testing::WaitFor([] { return app.batchWindow->previewPane->Picture() != nullptr; }, 5000);
    }

    const std::string folder_ = dir_ / "photos";
};

TEST_F(OpenWithTest, APhotoOpensItsFolderWithItHighlightedItsPreviewShownAndExtractFileReady)
{
    const std::string photo = JoinPath(folder_, "SDIM0002.X3F");
    const std::string summary = Open([&] { app.mainWindow->OpenGiven({photo}); },
                                     [&] {
                                         EXPECT_EQ(app.batchWindow->folderList->Directory(), folder_);
                                         EXPECT_EQ(app.batchWindow->fileList->FileName(), photo);
                                         EXPECT_EQ(app.batchWindow->Caption(), photo);
                                         EXPECT_TRUE(PaneShowsAPicture());
                                         ASSERT_TRUE(app.batchWindow->extractFileButton->Enabled());
                                         app.batchWindow->extractFileButton->Click();
                                         EXPECT_EQ(app.batchWindow->extractFileButton->Caption(), "DONE");
                                     });
    EXPECT_EQ(summary, "1 Jpeg files created");
    EXPECT_EQ(ReadFile(JoinPath(folder_, "SDIM0002.JPG")), MakeJpeg(600, 400, 2));
}

TEST_F(OpenWithTest, AFolderOpensOnItWithNothingHighlighted)
{
    Open([&] { app.mainWindow->OpenGiven({folder_}); },
         [&] {
             EXPECT_EQ(app.batchWindow->folderList->Directory(), folder_);
             EXPECT_EQ(app.batchWindow->fileList->Count(), 3);
             EXPECT_EQ(app.batchWindow->fileList->ItemIndex(), -1);
             EXPECT_FALSE(app.batchWindow->extractFileButton->Enabled());
         });
}

TEST_F(OpenWithTest, DroppedOnTheMainWindowThePhotosOrTheFolderOpenAsTheyWouldFromAFileManager)
{
    // Several photos: the first is highlighted. Then, the window having
    // been shown, a folder dropped later opens on it all the same.
    Open(
        [&] {
            ui::testing::DropFiles(*app.mainWindow,
                                   {JoinPath(folder_, "SDIM0003.X3F"), JoinPath(folder_, "SDIM0001.X3F")});
        },
        [&] {
            EXPECT_EQ(app.batchWindow->fileList->FileName(), JoinPath(folder_, "SDIM0003.X3F"));
            EXPECT_TRUE(PaneShowsAPicture());
            app.batchWindow->folderList->SetDirectory(dir_.Path());
            WaitForLists();
        });
    Open([&] { ui::testing::DropFiles(*app.mainWindow, {folder_}); },
         [&] {
             EXPECT_EQ(app.batchWindow->folderList->Directory(), folder_);
             EXPECT_EQ(app.batchWindow->fileList->ItemIndex(), -1);
         });
}

TEST_F(OpenWithTest, APathThatIsGoneOpensNothing)
{
    ModalDriver driver(2000);
    app.mainWindow->OpenGiven({JoinPath(folder_, "SDIM0009.X3F")});
    ui::testing::DropFiles(*app.mainWindow, {dir_ / "gone"});
    ui::testing::ProcessEvents();
    EXPECT_EQ(driver.Problems(), "");
    EXPECT_EQ(ui::testing::ActiveModal(), nullptr);
}

TEST_F(OpenWithTest, APhotoNamedFromTheFolderTheProgramRunsInOpensThere)
{
    // As from a terminal: tamberlin photos/SDIM0002.X3F
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(ui::ToPath(dir_.Path()));
    Open([&] { app.mainWindow->OpenGiven({JoinPath("photos", "SDIM0002.X3F")}); },
         [&] {
             EXPECT_EQ(app.batchWindow->folderList->Directory(), folder_);
             EXPECT_EQ(app.batchWindow->fileList->FileName(), JoinPath(folder_, "SDIM0002.X3F"));
         });
    std::filesystem::current_path(before);
}
