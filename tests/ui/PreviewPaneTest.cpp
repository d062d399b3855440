// The batch window's preview pane says why a file shows no preview: the
// user learns what the file is, and what would mend it.
#include "core/files/Paths.h"
#include "WindowTest.h"

using namespace tamberlin;
using namespace tamberlin::test;
using ui::testing::Key;

// Writes four X3F files into one folder, each failing a different way (empty, not X3F at all, a
// directory entry pointing past the end, no preview), then opens the batch window from the Extract
// JPEGs item. Inside the batch form, the test steps down the file list one file at a time and
// checks that the pane shows no picture and gives that file's reason. The driver answers the form
// with this walk and then presses OK on the success box.
TEST_F(WindowTest, ThePreviewPaneSaysWhyAFileShowsNoPreview)
{
    const std::string folder = dir_ / "why";
    NewFolder(folder);
    Bytes damaged = SmallCameraFile(true);
    damaged[damaged.size() - 13] = 0x7F; // the last entry's offset, far past the end
    const struct {
        const char* name;
        Bytes bytes;
        const char* says;
    } cases[] = {
        {"A.X3F", {}, "This file is empty."},
        {"B.X3F", {'a', ' ', 'l', 'e', 't', 't', 'e', 'r', ' ', 't', 'o', ' ', 'm', 'u', 'm'}, "This is not an X3F file."},
        {"C.X3F", damaged, "This file's directory is damaged: File > Restore mends it."},
        {"D.X3F", SmallCameraFile(true, false), "There is no preview in this file."},
    };
    for (const auto& c : cases) {
        WriteFile(JoinPath(folder, c.name), c.bytes);
    }
    ModalDriver driver;
    driver.Expect("ExDirForm", [&](ModalDriver::ModalWindow&) {
        WaitForLists();
        // Waiting again after the switch lets the file list hold all four files before the first
        // key.
        app.batchWindow->folderList->SetDirectory(folder);
        WaitForLists();
        ui::PictureView& pane = *app.batchWindow->previewPane;
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            // Each Down moves to the next case, so the list's order must match the cases' order, A
            // to D; the name check below catches a mismatch.
            ui::testing::PressKey(*app.batchWindow->fileList, Key::Down);
            ASSERT_EQ(app.batchWindow->fileList->Name(app.batchWindow->fileList->ItemIndex()), c.name);
            // The reading text means the pane has not decided yet, so the checks below wait for it
            // to change, for at most five seconds.
            ASSERT_TRUE(ui::testing::WaitFor([&] { return pane.Text() != kPreviewReadingText; }, 5000));
            EXPECT_EQ(pane.Picture(), nullptr);
            EXPECT_EQ(pane.Text(), c.says);
        }
        // Closing the batch window ends the form, so the driver's next expected window is the
        // success box.
        ui::testing::PressCloseBox(*app.batchWindow);
    });
    driver.Expect("SuccessBox", ModalDriver::Press(ui::ModalResult::OK));
    Run(app.mainWindow->extractJpegsItem, driver);
}
