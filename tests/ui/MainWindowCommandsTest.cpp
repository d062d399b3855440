// The main window's commands as a user meets them: every command run
// through its menu item, the file chooser stood in for and the modal
// windows answered by a driver; the outcomes, a file kept or replaced, a
// folder that takes no file.
#include "core/Platform.h"
#include "support/RestoreModel.h"
#include "support/WriteProtectedFileSystem.h"
#include "WindowTest.h"

using namespace tamberlin;
using namespace tamberlin::test;
using ui::ModalResult;

TEST_F(WindowTest, CancellingTheOpenDialogShowsNothingAndChangesNothing)
{
    app.job.StatusText = "kept";
    app.resultDialog->resultText->SetCaption("kept too");
    // Each open dialog says in its title what the file is for.
    std::string title;
    // The chooser records the dialog's title and returns no path, which stands for the user
    // cancelling the open dialog.
    app.mainWindow->openDialog->SetChooser([&title](const ui::OpenDialog& dialog) {
        title = dialog.Title();
        return std::nullopt;
    });
    // Each command is paired with the exact title its open dialog must carry, so one loop checks
    // all three.
    const std::pair<ui::MenuItem*, const char*> commands[] = {
        {app.mainWindow->restoreItem, "Choose a damaged X3F file to restore"},
        {app.mainWindow->extractJpegItem, "Choose an X3F file to extract its JPEG preview from"},
        {app.mainWindow->cameraInfoItem, "Choose a good X3F file to save its camera information"},
    };
    for (const auto& [item, asks] : commands) {
        ModalDriver driver; // expects no window at all
        Run(item, driver);
        EXPECT_EQ(title, asks);
        // Both values were set beforehand as markers: a cancelled command must leave the status
        // text and the result dialog's caption as they were.
        EXPECT_EQ(app.job.StatusText, "kept");
        EXPECT_EQ(app.resultDialog->resultText->Caption(), "kept too");
    }
}

TEST_F(WindowTest, RestoreWithoutCameraInfoShowsOnlyTheFailureDialogThenWorksOnceAcquired)
{
    // LOST.X3F is built without camera information, and GOOD.X3F with it, so the same camera model
    // serves both the failure and the later fix.
    WriteFile(dir_ / "LOST.X3F", SmallCameraFile(false));
    WriteFile(dir_ / "GOOD.X3F", SmallCameraFile(true));
    // A marker value, so the test can see that the failed restore does not overwrite the status
    // text.
    app.job.StatusText = "earlier";

    Choose(dir_ / "LOST.X3F");
    {
        ModalDriver driver;
        driver.Expect("FailBox", [](ModalDriver::ModalWindow& window) {
            // The panel is gone before the dialog shows, which says whose
            // camera information to acquire.
            EXPECT_FALSE(app.mainWindow->progressPanel->Showing());
            EXPECT_EQ(app.failureDialog->headlineLabel->Caption(),
                      "File restore failed. - No Camera info for the SIGMA SD14.");
            EXPECT_EQ(app.failureDialog->adviceLabel->Caption(),
                      "Use \"Acquire | Camera info\" on a known good file from a SIGMA SD14, then retry.");
            (void)window;
            // Clicking Cancel closes the failure dialog from inside the driver's handler, so Run
            // can return.
            app.failureDialog->cancelButton->Click();
        });
        Run(app.mainWindow->restoreItem, driver);
    }
    EXPECT_FALSE(Exists(dir_ / "LOST_restored.X3F"));
    // No output file and no new status: the failure dialog is the only trace the failed restore
    // leaves.
    EXPECT_EQ(app.job.StatusText, "earlier");

    std::string text;
    Choose(dir_ / "GOOD.X3F");
    {
        ModalDriver driver;
        driver.Expect("SuccessBox", PressOk(&text));
        // Acquiring camera information from the good file writes it to app.camfFile, which the
        // next restore of LOST.X3F reads.
        Run(app.mainWindow->cameraInfoItem, driver);
    }
    EXPECT_EQ(text, "Camera info extracted\nSIGMA SD14");
    EXPECT_EQ(ReadFile(app.camfFile), SmallCamera(true).Camf());

    Choose(dir_ / "LOST.X3F");
    {
        ModalDriver driver;
        driver.Expect("SuccessBox", PressOk(&text));
        Run(app.mainWindow->restoreItem, driver);
    }
    EXPECT_EQ(text, "LOST_restored.X3F created");
    // The restored file must match, byte for byte, what the restore model builds from the lost
    // file and the acquired camera information.
    EXPECT_EQ(ReadFile(dir_ / "LOST_restored.X3F"), *ModelRestore(SmallCameraFile(false), ReadFile(app.camfFile)));
    EXPECT_FALSE(app.mainWindow->progressPanel->Showing());
    // The caption of the last phase stays on the panel after it is hidden.
    EXPECT_EQ(app.mainWindow->progressText->Caption(), "Copying file segments");
    // Left where the copy's last byte put it: (N - 1) * 100 / N of the N
    // bytes kept, those before the directory.
    const uint64_t kept = SmallCamera(false).directory;
    // For example, with N = 4 bytes kept the last byte copied is at index 3, so the bar rests at 3
    // * 100 / 4 = 75.
    EXPECT_EQ(app.mainWindow->progressBar->Position(), ProgressMeter::Percent(kept - 1, kept));
}

TEST_F(WindowTest, EachCommandShowsItsOutcome)
{
    WriteFile(dir_ / "GOOD.X3F", SmallCameraFile(true));
    WriteFile(dir_ / "low.x3f", SmallCameraFile(true));
    WriteFile(dir_ / "LOST.X3F", SmallCameraFile(false));
    WriteFile(dir_ / "NOPREVIEW.X3F", SmallCameraFile(true, false));
    // Three bytes, too few for any header, give the "Zero Length File" outcome below.
    WriteFile(dir_ / "SHORT.X3F", {1, 2, 3});
    Bytes corrupt = SmallCameraFile(true);
    corrupt[corrupt.size() - 13] = 0x7F; // the last entry's offset, far past the end
    WriteFile(dir_ / "CORRUPT.X3F", corrupt);
    // A folder that carries an X3F name, for the cases that must say the name is not a file.
    ASSERT_TRUE(NewFolder(dir_ / "FOLDER.X3F"));

    // A pointer to member names the menu item without a window, so each case picks its command
    // from the live main window at run time.
    struct Case {
        ui::MenuItem* TForm1::*command;
        const char* file;
        const char* outcome;
    };
    const Case cases[] = {
        {&TForm1::extractJpegItem, "GOOD.X3F", "GOOD.JPG created"},
        {&TForm1::extractJpegItem, "low.x3f", "low.JPG created"},
        {&TForm1::extractJpegItem, "NOPREVIEW.X3F", "Jpeg Not Found"},
        {&TForm1::extractJpegItem, "MISSING.X3F", "File Not Found"},
        {&TForm1::extractJpegItem, "SHORT.X3F", "Zero Length File"},
        {&TForm1::extractJpegItem, "CORRUPT.X3F", "Corrupt File"},
        {&TForm1::restoreItem, "GOOD.X3F", "GOOD_restored.X3F created"},
        {&TForm1::restoreItem, "SHORT.X3F", "Zero Length File"},
        {&TForm1::restoreItem, "MISSING.X3F", "File Not Found"},
        {&TForm1::cameraInfoItem, "LOST.X3F", "Camf Not Found"},
        {&TForm1::cameraInfoItem, "CORRUPT.X3F", "Corrupt File"},
        // A name that is there but not a file says why it did not open.
        {&TForm1::extractJpegItem, "FOLDER.X3F", "File Not Found\nIt is a folder."},
        {&TForm1::restoreItem, "FOLDER.X3F", "File Not Found\nIt is a folder."},
        {&TForm1::cameraInfoItem, "FOLDER.X3F", "File Not Found\nIt is a folder."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Reset before each case, so every case starts from the same earlier outcome.
        app.job.StatusText = "an earlier outcome";
        Choose(dir_ / c.file);
        std::string text;
        ModalDriver driver;
        driver.Expect("SuccessBox", PressOk(&text));
        // The member pointer is applied to the current main window to get the menu item to run.
        Run(app.mainWindow->*c.command, driver);
        EXPECT_EQ(text, c.outcome);
    }
    // Checked once after the loop: the first case's GOOD.JPG must hold exactly kJpeg.
    EXPECT_EQ(ReadFile(dir_ / "GOOD.JPG"), kJpeg);
}

TEST_F(WindowTest, AFileThereIsReplacedOnlyWhenTheUserSaysSo)
{
    // A camera set to RAW+JPEG, and a restore made before, in other cases.
    WriteFile(dir_ / "SDIM0001.X3F", SmallCameraFile(true));
    // Bytes that start with the JPEG start marker and end with its end marker, but differ from
    // kJpeg, so a replacement can be told from the original.
    const Bytes cameras = {0xFF, 0xD8, 'c', 'a', 'm', 0xFF, 0xD9};
    WriteFile(dir_ / "SDIM0001.jpg", cameras);
    // Three bytes that differ from any real restore, standing in for an earlier result under a
    // lower-case name.
    WriteFile(dir_ / "sdim0001_restored.x3f", {1, 2, 3});

    for (ui::MenuItem* TForm1::*command : {&TForm1::extractJpegItem, &TForm1::restoreItem}) {
        // The command decides which existing file is at stake: the JPEG beside the camera file, or
        // the earlier restore.
        const bool extract = command == &TForm1::extractJpegItem;
        const std::string there = extract ? "SDIM0001.jpg" : "sdim0001_restored.x3f";
        const Bytes before = ReadFile(dir_ / there);
        SCOPED_TRACE(there);
        Choose(dir_ / "SDIM0001.X3F");
        {
            // No is the default: Enter keeps the file, and nothing follows.
            ModalDriver driver;
            driver.Expect("Tamberlin", [&](ModalDriver::ModalWindow& box) {
                // The question names the file as it lies on disk, in its own case, not as the
                // command would have named it.
                EXPECT_EQ(box.Text(), there + " already exists. Replace it?");
                // Cancel is the default answer, so the Enter key at the next line means No.
                EXPECT_EQ(box.DefaultAnswer(), ModalResult::Cancel);
                box.PressKey(ui::testing::Key::Enter);
            });
            Run(app.mainWindow->*command, driver);
        }
        // Declining leaves the existing file's contents untouched.
        EXPECT_EQ(ReadFile(dir_ / there), before);

        std::string text;
        {
            ModalDriver driver;
            // This time the question is answered with OK, after which the command's outcome box
            // follows.
            driver.Expect("Tamberlin", ModalDriver::Press(ModalResult::OK));
            driver.Expect("SuccessBox", PressOk(&text));
            Run(app.mainWindow->*command, driver);
        }
        EXPECT_EQ(text, there + " created");
        // Replacing must change the file's contents, proving it was written anew.
        EXPECT_NE(ReadFile(dir_ / there), before);
    }
    EXPECT_EQ(ReadFile(dir_ / "SDIM0001.jpg"), kJpeg);
    // Still three names in the folder: each file was replaced under its existing name, with no
    // second file that differs only in case.
    EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"SDIM0001.X3F", "SDIM0001.jpg", "sdim0001_restored.x3f"}));
}

TEST_F(WindowTest, AWriteProtectedFolderAsksForAnotherAndAWriteErrorSaysWhy)
{
    const std::string card = dir_ / "card";
    const std::string elsewhere = dir_ / "elsewhere";
    ASSERT_TRUE(NewFolder(card));
    ASSERT_TRUE(NewFolder(elsewhere));
    WriteFile(card + "/SDIM0001.X3F", SmallCameraFile(true));
    // Writes into the card folder fail as write-protected, while other folders pass through to the
    // real file system.
    app.system.fileSystem = std::make_shared<WriteProtectedFileSystem>(RealFileSystem(), card);

    // The folder chooser opens in the Pictures folder, then in the last
    // folder chosen.
    EXPECT_EQ(app.mainWindow->outputFolderDialog->StartFolder(), UserPicturesFolder());
    // What the folder chooser hands back; no value stands for the user cancelling it.
    std::optional<std::string> chosen = elsewhere;
    std::string title;
    std::string note;
    app.mainWindow->outputFolderDialog->SetChooser([&](const ui::FolderDialog& dialog) {
        title = dialog.Title();
        note = dialog.Note();
        return chosen;
    });
    const struct {
        ui::MenuItem* TForm1::*command;
        const char* name;
    } commands[] = {{&TForm1::extractJpegItem, "SDIM0001.JPG"}, {&TForm1::restoreItem, "SDIM0001_restored.X3F"}};
    for (const auto& c : commands) {
        SCOPED_TRACE(c.name);
        std::string text;
        Choose(card + "/SDIM0001.X3F");
        // Set again on each pass, because the second half of the loop clears it.
        chosen = elsewhere;
        {
            ModalDriver driver;
            driver.Expect("SuccessBox", PressOk(&text));
            Run(app.mainWindow->*c.command, driver);
        }
        // The title says what the folder is for, the dialog itself why.
        EXPECT_EQ(title, "Choose a folder for " + std::string(c.name));
        EXPECT_EQ(note, std::string(c.name) + " cannot be written in " + card +
                            ": the disk is write-protected. Choose another folder.");
        // Written elsewhere: the result says where.
        EXPECT_EQ(text, std::string(c.name) + " created\nin " + elsewhere);
        EXPECT_TRUE(Exists(JoinPath(elsewhere, c.name)));
        // The folder last chosen becomes where the folder chooser starts next time.
        EXPECT_EQ(app.mainWindow->outputFolderDialog->StartFolder(), elsewhere);

        // Without another folder, the Write Error and why.
        chosen = std::nullopt;
        {
            ModalDriver driver;
            driver.Expect("SuccessBox", PressOk(&text));
            Run(app.mainWindow->*c.command, driver);
        }
        // With the folder chooser cancelled, the write is not retried anywhere and the outcome
        // says why it failed.
        EXPECT_EQ(text, "Write Error\nThe disk is write-protected.");
    }
    // The protected card gains no file from either command.
    EXPECT_EQ(NamesIn(card), std::vector<std::string>{"SDIM0001.X3F"});
}

TEST_F(WindowTest, InAFolderThatTakesNoFileTheInputsOwnOutcomeComesFirst)
{
    // Nothing to write: the file's outcome, and no folder asked for.
    const std::string card = dir_ / "card";
    ASSERT_TRUE(NewFolder(card));
    WriteFile(card + "/NOPREVIEW.X3F", SmallCameraFile(true, false));
    // Plain text under an X3F name, which the restore rejects as a corrupt file before anything is
    // written.
    WriteFile(card + "/NOTES.X3F", {'n', 'o', 't', ' ', 'a', 'n', ' ', 'X', '3', 'F'});
    app.system.fileSystem = std::make_shared<WriteProtectedFileSystem>(RealFileSystem(), card);
    bool asked = false;
    app.mainWindow->outputFolderDialog->SetChooser([&](const ui::FolderDialog&) {
        asked = true;
        return std::nullopt;
    });
    const struct {
        ui::MenuItem* TForm1::*command;
        const char* file;
        const char* outcome;
    } cases[] = {
        {&TForm1::extractJpegItem, "NOPREVIEW.X3F", "Jpeg Not Found"},
        {&TForm1::restoreItem, "NOTES.X3F", "Corrupt File"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        asked = false;
        std::string text;
        Choose(card + "/" + c.file);
        ModalDriver driver;
        driver.Expect("SuccessBox", PressOk(&text));
        Run(app.mainWindow->*c.command, driver);
        EXPECT_EQ(text, c.outcome);
        // The outcome of reading the input comes before any write, so the folder chooser is never
        // opened.
        EXPECT_FALSE(asked);
    }
    // The card still holds only its two input files.
    EXPECT_EQ(NamesIn(card), (std::vector<std::string>{"NOPREVIEW.X3F", "NOTES.X3F"}));
}

TEST_F(WindowTest, TheResultTextStaysBetweenShowings)
{
    WriteFile(dir_ / "GOOD.X3F", SmallCameraFile(true));
    Choose(dir_ / "GOOD.X3F");
    std::string first;
    std::string second;
    {
        ModalDriver driver;
        driver.Expect("SuccessBox", PressOk(&first));
        Run(app.mainWindow->extractJpegItem, driver);
    }
    ModalDriver driver;
    driver.Expect("SuccessBox", PressOk(&second));
    // The result dialog is shown again directly, with no command run, so its text can only be what
    // the extraction left there.
    app.resultDialog->ShowModal();
    EXPECT_EQ(second, "GOOD.JPG created");
    EXPECT_EQ(second, first);
    // The driver reports no problem, so only the expected box appeared.
    EXPECT_EQ(driver.Problems(), "");
}

TEST_F(WindowTest, ATypedNameFindsTheFileWhateverTheCaseOfItsExtension)
{
    // The dialog added ".X3F" to what was typed; the card holds ".x3f".
    WriteFile(dir_ / "SigmaDP2.x3f", SmallCameraFile(true));
    Choose(dir_ / "SigmaDP2.X3F");
    std::string text;
    ModalDriver driver;
    driver.Expect("SuccessBox", PressOk(&text));
    Run(app.mainWindow->extractJpegItem, driver);
    EXPECT_EQ(text, "SigmaDP2.JPG created");
    // Where names ignore case, the name as chosen names the file already.
    const bool namesIgnoreCase = Exists(dir_ / "SIGMADP2.x3f");
    // Where case matters, the open dialog's name is changed to the name on disk; where it does
    // not, the name as chosen stays.
    EXPECT_EQ(app.mainWindow->openDialog->FileName(), dir_ / (namesIgnoreCase ? "SigmaDP2.X3F" : "SigmaDP2.x3f"));
}
