// Long work from the main window: the window lives while the disk is slow,
// closing asks and stopping leaves nothing behind, and the progress panel
// shows the phases as they come.
#include "support/GatedFileSystem.h"
#include "ui/toolkit/Background.h"
#include "WindowTest.h"

using namespace tamberlin;
using namespace tamberlin::test;
using ui::ModalResult;

// A good camera file chosen for the command, on a disk whose reads stand
// still at the gate until the test opens it.
class StalledDiskTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        WriteFile(dir_ / "GOOD.X3F", SmallCameraFile(true));
        app.system.fileSystem = NotOwned(stalled);
        Choose(dir_ / "GOOD.X3F");
    }

    GatedFileSystem stalled{RealFileSystem()};
};

TEST_F(StalledDiskTest, TheWindowLivesWhileAnOperationWaitsOnTheDisk)
{

    // Events go on while the restore stands still on its first read: a
    // timer ticks, and the menu cannot start a second command.
    int ticks = 0;
    bool menuGreyed = false;
    ui::Timer ticker;
    ticker.Start(
        5,
        [&] {
            ++ticks;
            if (stalled.Waiting()) {
                menuGreyed = !app.mainWindow->fileMenu->Enabled();
                if (ticks > 20) {
                    stalled.Open();
                }
            }
        },
        true);
    std::string text;
    ModalDriver driver;
    driver.Expect("SuccessBox", PressOk(&text));
    Run(app.mainWindow->restoreItem, driver);
    EXPECT_GT(ticks, 20);
    EXPECT_TRUE(menuGreyed);
    EXPECT_TRUE(app.mainWindow->fileMenu->Enabled());
    EXPECT_EQ(text, "GOOD_restored.X3F created");
}

TEST_F(StalledDiskTest, ClosingWhileAnOperationRunsAsksAndStoppingLeavesNothingBehind)
{

    // First the user thinks better of it, then stops the work.
    int asked = 0;
    ui::Timer closer;
    closer.Start(
        5,
        [&] {
            if (stalled.Waiting() && ui::testing::ActiveModal() == nullptr && asked < 2) {
                ++asked;
                // Returns once the question is answered.
                ui::testing::PressCloseBox(*app.mainWindow);
                if (asked == 2) {
                    stalled.Open(); // the card answers again; the work sees the stop
                }
            }
        },
        true);
    ModalDriver driver;
    driver.Expect("Tamberlin", [&](ModalDriver::ModalWindow& box) {
        EXPECT_EQ(box.Text(), kStopQuestion);
        box.Answer(ModalResult::Cancel);
    });
    driver.Expect("Tamberlin", ModalDriver::Press(ModalResult::OK));
    Run(app.mainWindow->restoreItem, driver);
    closer.Stop();
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(app.mainWindow->Showing());
    EXPECT_EQ(dir_.Names(), std::vector<std::string>{"GOOD.X3F"});
}

TEST_F(StalledDiskTest, TheStopButtonStopsARestoreAndSaysNothingWasWritten)
{

    bool offered = false;
    ui::Timer stopper;
    stopper.Start(
        5,
        [&] {
            if (stalled.Waiting()) {
                stopper.Stop();
                offered = app.mainWindow->stopButton->Visible() && app.mainWindow->stopButton->Enabled();
                app.mainWindow->stopButton->Click();
                stalled.Open();
            }
        },
        true);
    std::string text;
    ModalDriver driver;
    driver.Expect("SuccessBox", PressOk(&text));
    Run(app.mainWindow->restoreItem, driver);
    EXPECT_TRUE(offered);
    EXPECT_EQ(text, "Stopped\nGOOD_restored.X3F was not written.");
    EXPECT_FALSE(app.mainWindow->stopButton->Visible());
    EXPECT_FALSE(app.mainWindow->progressPanel->Showing());
    EXPECT_TRUE(app.mainWindow->Showing());
    EXPECT_TRUE(app.mainWindow->fileMenu->Enabled());
    EXPECT_EQ(dir_.Names(), std::vector<std::string>{"GOOD.X3F"});
}

TEST_F(StalledDiskTest, ARestoreThatEndedWhileTheCloseQuestionWasUpSaysItKeptItsFile)
{

    bool asked = false;
    ui::Timer closer;
    closer.Start(
        5,
        [&] {
            if (stalled.Waiting() && ui::testing::ActiveModal() == nullptr && !asked) {
                asked = true;
                ui::testing::PressCloseBox(*app.mainWindow);
            }
        },
        true);
    const std::string restored = dir_ / "GOOD_restored.X3F";
    ModalDriver driver;
    driver.Expect("Tamberlin", [&](ModalDriver::ModalWindow& box) {
        // The card answers again, and the restore ends, before the user does.
        stalled.Open();
        EXPECT_TRUE(ui::testing::WaitFor([&] { return Exists(restored); }, 20000));
        box.Answer(ModalResult::OK);
    });
    std::string text;
    driver.Expect("SuccessBox", PressOk(&text));
    Run(app.mainWindow->restoreItem, driver);
    closer.Stop();
    EXPECT_EQ(text, "GOOD_restored.X3F created\nIt had finished before it could be stopped.");
    EXPECT_FALSE(app.mainWindow->Showing());
    EXPECT_TRUE(Exists(restored));
}

TEST_F(WindowTest, TheBarShowsThePhasesInOrderWithFewRepaints)
{
    // A file of some megabytes, so that the restore sets every position of
    // both phases.
    X3FBuilder b;
    b.Text("FOVb");
    b.Section('i', 16);
    b.Fill(4 << 20, 0x11);
    b.Section('c', 16);
    WriteFile(dir_ / "BIG.X3F", b.Get());
    Choose(dir_ / "BIG.X3F");

    // What the bar and its caption show, as the GUI thread sees them.
    std::vector<std::pair<std::string, int>> shown;
    ui::Timer sampler;
    sampler.Start(
        1,
        [&] {
            if (app.mainWindow->progressPanel->Showing()) {
                const std::pair<std::string, int> now{app.mainWindow->progressText->Caption(),
                                                      app.mainWindow->progressBar->Position()};
                if (shown.empty() || shown.back() != now) {
                    shown.push_back(now);
                }
            }
        },
        true);
    std::string text;
    ModalDriver driver;
    driver.Expect("SuccessBox", PressOk(&text));
    Run(app.mainWindow->restoreItem, driver);
    EXPECT_EQ(text, "BIG_restored.X3F created");
    // Never a copying position before a scanning one, never backwards
    // within a phase, and the last position reported is the one shown.
    bool copying = false;
    int last = -1;
    for (const auto& [caption, position] : shown) {
        if (caption == "Copying file segments" && !copying) {
            copying = true;
            last = -1;
        }
        EXPECT_EQ(caption, copying ? "Copying file segments" : "Scanning File");
        EXPECT_GE(position, last);
        last = position;
    }
    EXPECT_EQ(app.mainWindow->progressBar->Position(), 99);
}

TEST_F(WindowTest, TheProgressPanelAppearsTogetherWithItsCaption)
{
    // The last run's caption is still on the hidden panel; the event loop
    // runs the calls queued between the operation's first two hooks.
    app.mainWindow->SetProgressCaption("Copying file segments");
    bool shownBeforeCaption = true;
    bool shownAfterHide = true;
    ui::RunInBackground([&] {
        WindowHooks hooks(app);
        hooks.ShowProgressPanel();
        ui::CallOnGui([&] { shownBeforeCaption = app.mainWindow->progressPanel->Showing(); });
        hooks.SetProgressCaption(Phase::Scanning);
        ui::CallOnGui([] {
            EXPECT_TRUE(app.mainWindow->progressPanel->Showing());
            EXPECT_EQ(app.mainWindow->progressText->Caption(), "Scanning File");
        });
        // Shown and hidden at once: never on screen.
        hooks.HideProgressPanel();
        hooks.ShowProgressPanel();
        hooks.HideProgressPanel();
        ui::CallOnGui([&] { shownAfterHide = app.mainWindow->progressPanel->Showing(); });
    });
    EXPECT_FALSE(shownBeforeCaption);
    EXPECT_FALSE(shownAfterHide);
}
