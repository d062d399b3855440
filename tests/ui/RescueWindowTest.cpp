// File > Rescue Card as a user meets it: a card image or a card from the
// list of readers chosen, a folder chosen, the rescue run from the main
// window and its summary; a folder on the card refused, the user stopping
// part-way, and a card the user may not read.
#include <algorithm>
#include <cstdlib>
#include <functional>

#include "support/CardImage.h"
#include "support/FaultyFileSystem.h"
#include "support/GatedFileSystem.h"
#include "support/MemoryFileSystem.h"
#include "support/WriteProtectedFileSystem.h"
#include "WindowTest.h"
#include "words/CardWords.h"

using namespace tamberlin;
using namespace tamberlin::test;
using ui::ModalResult;

namespace {

// Drives File > Rescue Card through the real windows. A ModalDriver answers each modal window by
// its name, in the order the test expects them, and Run clicks the menu item and returns once
// those answers are given. The fixture replaces the system's card list with one reader, and single
// tests swap the file system and the disk service in app.system to reach refusals, a gated card
// and cards the user may not read. Choose, NoteMessage and NoteSummary are answers handed to the
// driver: Choose fills the window's choosers and presses Rescue, while the other two copy what a
// window shows into the test's own variables. The last tests check the summary and progress texts
// without any window.
const std::string kDevice(kCardDevice);
// The reader's device, label, size in bytes and mount folder, which the window lists as one row;
// its 7,948,206,080 bytes show as "7.9 GB".
const RemovableCard kReader{kDevice, "EOS_DIGITAL", 7'948'206'080, {"/media/ann/EOS_DIGITAL"}};

class RescueWindowTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // Every test starts with this one reader listed, so row 0 picks it; a test that needs no
        // reader sets its own lister.
        app.system.cardLister = [] { return std::vector<RemovableCard>{kReader}; };
    }

    // The rescue window's answer: the card image or the reader at row,
    // the folder, then Rescue.
    static ModalDriver::Answer Choose(const std::string& image, const std::string& folder, int row = -1)
    {
        // The strings are captured by value, since the driver calls the answer after Choose has
        // returned.
        return [image, folder, row](ModalDriver::ModalWindow&) {
            // The choosers are set before any button is clicked, so each dialog answers with the
            // given path.
            app.rescueWindow->imageDialog->SetChooser([image](const ui::OpenDialog&) { return image; });
            app.rescueWindow->folderDialog->SetChooser([folder](const ui::FolderDialog&) { return folder; });
            // A negative row means a card image; otherwise the reader list is used, and the image
            // chooser, though set, is never opened.
            if (row < 0) {
                app.rescueWindow->imageButton->Click();
            } else {
                // With the keyboard, as a user may: each Down moves one row on.
                for (int i = 0; i <= row; ++i) {
                    ui::testing::PressKey(*app.rescueWindow->cardList, ui::testing::Key::Down);
                }
                EXPECT_EQ(app.rescueWindow->cardList->ItemIndex(), row);
            }
            // The folder is chosen after the card, whichever way the card was chosen.
            app.rescueWindow->folderButton->Click();
            // Enter on the focused button presses it.
            ui::testing::PressKey(*app.rescueWindow->rescueButton, ui::testing::Key::Enter);
        };
    }

    // The rescue window shown again with a message: note it, and cancel.
    static ModalDriver::Answer NoteMessage(std::string* message)
    {
        return [message](ModalDriver::ModalWindow& window) {
            *message = app.rescueWindow->messageText->Caption();
            // Cancel closes the window shown again, so Run returns without a second rescue.
            window.Answer(ModalResult::Cancel);
        };
    }

    // The summary: note its rows and line, and press OK.
    static ModalDriver::Answer NoteSummary(std::vector<ui::ListView::Row>* rows, std::string* text)
    {
        return [rows, text](ModalDriver::ModalWindow& window) {
            *rows = app.rescueSummary->fileList->Rows();
            *text = app.rescueSummary->summaryText->Caption();
            // OK closes the summary, which lets Run return.
            window.Answer(ModalResult::OK);
        };
    }
};

TEST_F(RescueWindowTest, ACardImageIsRescuedIntoTheFolderAndTheSummaryListsWhatWasFound)
{
    const CameraFile before = Photo(1);
    const CameraFile headless = Photo(2, 6000, 1500, 600);
    const CameraFile after = Photo(3);
    // The image holds the three photos, the middle one without its header, and that one becomes
    // the "header lost" row.
    WriteFile(dir_ / "card.img", AroundAHeadlessPhoto(before, headless, after).Get());
    const std::string out = dir_ / "rescued photos";
    std::string opened;
    // The folder opener is replaced, so Open Folder records the folder it was given.
    ui::testing::SetFolderOpener([&](const std::string& folder, const std::string&) {
        opened = folder;
        return true;
    });

    ModalDriver driver;
    driver.Expect("RescueForm", [&](ModalDriver::ModalWindow& window) {
        // The reader is listed with its label and size before any image.
        ASSERT_EQ(app.rescueWindow->cardList->Count(), 1);
        EXPECT_EQ(app.rescueWindow->cardList->Rows()[0],
                  (ui::ListView::Row{"EOS_DIGITAL", "7.9 GB", kDevice, "/media/ann/EOS_DIGITAL"}));
        // The folder is chosen with a trailing "/", yet the check on opened expects out without
        // it.
        Choose(dir_ / "card.img", out + "/")(window);
    });
    std::vector<ui::ListView::Row> rows;
    std::string summary;
    driver.Expect("RescueSummary", [&](ModalDriver::ModalWindow& window) {
        // Open Folder is pressed while the summary is still shown, before OK closes it.
        app.rescueSummary->openFolderButton->Click();
        NoteSummary(&rows, &summary)(window);
    });
    Run(app.mainWindow->rescueCardItem, driver);

    EXPECT_EQ(rows, (std::vector<ui::ListView::Row>{
                        {"rescued-0001.X3F", "whole"},
                        {"rescued-0002.X3F", "header lost: rescue again with a good photo from the same camera"},
                        {"rescued-0003.X3F", "whole"}}));
    // The heading counts what still needs the user.
    EXPECT_EQ(summary, "3 files rescued, 1 needs a good photo of its camera.");
    // The folder opened is the one the files went to, its trailing "/" dropped.
    EXPECT_EQ(opened, out);
    EXPECT_EQ(NamesIn(out), (std::vector<std::string>{"rescued-0001.X3F", "rescued-0002.X3F", "rescued-0003.X3F"}));
    EXPECT_EQ(ReadFile(out + "/rescued-0001.X3F"), before.bytes);
    // Written as found, for a rescue with a good photo's header.
    EXPECT_EQ(ReadFile(out + "/rescued-0002.X3F").size(), headless.bytes.size());
    EXPECT_EQ(ReadFile(out + "/rescued-0003.X3F"), after.bytes);
    // After the rescue the panel is hidden and the menu item enabled again, so a second run can
    // start at once.
    EXPECT_FALSE(app.mainWindow->progressPanel->Visible());
    EXPECT_TRUE(app.mainWindow->rescueCardItem->Enabled());

    // Again into the same folder: every file is there already, and listed.
    driver.Expect("RescueForm", Choose(dir_ / "card.img", out));
    driver.Expect("RescueSummary", NoteSummary(&rows, &summary));
    // The same image into the same folder: each file is found again and reported as already there.
    Run(app.mainWindow->rescueCardItem, driver);
    EXPECT_EQ(rows,
              (std::vector<ui::ListView::Row>{{"rescued-0001.X3F", "whole, already in the folder"},
                                              {"rescued-0002.X3F", "header lost, already in the folder: rescue "
                                                                   "again with a good photo from the same camera"},
                                              {"rescued-0003.X3F", "whole, already in the folder"}}));
    EXPECT_EQ(summary, "3 files found: 3 already in the folder.");
    // Nothing new was written: the folder still holds the same three names.
    EXPECT_EQ(NamesIn(out).size(), 3u);
}

TEST_F(RescueWindowTest, AGoodPhotoFromTheSameCameraGivesItsHeaderToAPhotoThatLostIts)
{
    // The desktop program completes what the command line completes.
    const CameraFile headless = Photo(2, 6000, 1500, 600);
    WriteFile(dir_ / "card.img", AroundAHeadlessPhoto(Photo(1), headless, Photo(3)).Get());
    // The good photo from the same camera, whose header the rescue gives the headless one.
    WriteFile(dir_ / "SDIM0001.X3F", Photo(7, 3000, 900, 600).bytes);
    const std::string out = dir_ / "out";
    ModalDriver driver;
    driver.Expect("RescueForm", [&](ModalDriver::ModalWindow& window) {
        // At first no good photo is chosen, so there is nothing to clear.
        EXPECT_EQ(app.rescueWindow->likeText->Caption(), "None");
        EXPECT_FALSE(app.rescueWindow->likeClearButton->Enabled());
        app.rescueWindow->likeDialog->SetChooser([&](const ui::OpenDialog&) { return dir_ / "SDIM0001.X3F"; });
        app.rescueWindow->likeButton->Click();
        EXPECT_EQ(app.rescueWindow->likeText->Caption(), dir_ / "SDIM0001.X3F");
        EXPECT_TRUE(app.rescueWindow->likeClearButton->Enabled());
        Choose(dir_ / "card.img", out)(window);
    });
    std::vector<ui::ListView::Row> rows;
    std::string summary;
    driver.Expect("RescueSummary", NoteSummary(&rows, &summary));
    Run(app.mainWindow->rescueCardItem, driver);

    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1], (ui::ListView::Row{"rescued-0002.X3F", "header taken"}));
    // With the header taken, the rescued file equals the headless photo's bytes exactly, not only
    // in size.
    EXPECT_EQ(ReadFile(out + "/rescued-0002.X3F"), headless.bytes);

    // None again: the next rescue takes no header.
    driver.Expect("RescueForm", [&](ModalDriver::ModalWindow& window) {
        // Clearing in a window that is then cancelled still clears the choice, as LikeFile shows
        // after Run.
        app.rescueWindow->likeClearButton->Click();
        EXPECT_EQ(app.rescueWindow->likeText->Caption(), "None");
        window.Answer(ModalResult::Cancel);
    });
    Run(app.mainWindow->rescueCardItem, driver);
    EXPECT_TRUE(app.rescueWindow->LikeFile().empty());
}

TEST_F(RescueWindowTest, AFolderOnTheCardOrWriteProtectedIsRefusedWithTheReasonAndNothingIsMadeThere)
{
    // Shared with the reading of the image's size, which may end after the
    // test.
    struct Disk {
        MemoryFileSystem memory;
        WriteProtectedFileSystem locked{memory, "/media/locked"};
    };
    // The aliasing shared_ptr points at locked but owns the whole Disk, so memory lives as long as
    // anything still holds the file system.
    const auto disk = std::make_shared<Disk>();
    MemoryFileSystem& memory = disk->memory;
    memory.Put("/card.img", Photo(1).bytes);
    // /media/card lies on /card.img, so any folder under it is on the card being rescued.
    memory.PlaceFolderOn("/media/card", "/card.img");
    // The locked folder exists, so only its protection can refuse it.
    memory.MakeFolders("/media/locked");
    app.system.fileSystem = std::shared_ptr<FileSystem>(disk, &disk->locked);
    const struct {
        std::string folder;
        std::string says;
    } cases[] = {
        {"/media/card/photos", "/media/card/photos lies on the card being rescued"},
        {"/media/locked", "Nothing can be written in /media/locked: the disk is write-protected. Choose another "
                          "folder."},
    };
    for (const auto& c : cases) {
        ModalDriver driver;
        // Each case expects the rescue window twice: once for the choice, then again shown with
        // the refusal.
        driver.Expect("RescueForm", Choose("/card.img", c.folder));
        std::string message;
        driver.Expect("RescueForm", NoteMessage(&message));
        Run(app.mainWindow->rescueCardItem, driver);

        // The message is broken into the window's lines.
        std::replace(message.begin(), message.end(), '\n', ' ');
        EXPECT_NE(message.find(c.says), std::string::npos) << message;
        // Only /card.img may exist: one more file means something was written in the refused
        // folder.
        EXPECT_EQ(memory.FileCount(), 1u) << "a file was left in " << c.folder;
    }
    // Listing the folder on the card must fail, so it was never made.
    EXPECT_TRUE(memory.ListFolder("/media/card/photos").failure) << "the folder was made on the card";
}

// Reads are 4 MiB: the first holds a whole photo and the start of a long
// one; the card then stands still until the user has stopped the rescue,
// which finds the long one unfinished.
class StoppedRescueTest : public RescueWindowTest {
protected:
    // 4 << 20 is 4,194,304 bytes, the size of each read the gate lets through.
    static constexpr uint64_t kRead = 4 << 20;

    void SetUp() override
    {
        RescueWindowTest::SetUp();
        // Three reads long, 12 MiB, so the rescue still has reads left when the gate holds it.
        CardImage card(3 * kRead);
        // The first photo at offset 0 lies wholly inside the first read.
        card.Place(0, first_.bytes);
        // The long photo starts at 0x10000, 65,536 bytes in, inside the first read, and runs on
        // past its end.
        card.Place(0x10000, Photo(2, 10 << 20).bytes);
        WriteFile(dir_ / "card.img", card.Get());
        // The rescue reads the card image through gated_, which holds it once a read of kRead is
        // done.
        app.system.fileSystem = NotOwned(gated_);
    }

    // Runs the rescue, stopped by stop once the card stands still.
    void RunStoppedBy(const std::function<void()>& stop, ModalDriver& driver)
    {
        ui::Timer stopper;
        // The timer polls until the rescue waits at the gate, then checks the window state and
        // stops the timer, so stop runs once.
        stopper.Start(
            10,
            [&] {
                if (gated_.Waiting()) {
                    stopper.Stop();
                    EXPECT_TRUE(app.mainWindow->stopButton->Showing());
                    // While a rescue runs the File menu is disabled, so no second rescue can share
                    // the card.
                    EXPECT_FALSE(app.mainWindow->fileMenu->Enabled()) << "a second rescue could start";
                    // stop is called before the gate opens, so when the held read returns the
                    // rescue already sees the stop and leaves the long photo unfinished.
                    stop();
                    gated_.Open();
                }
            },
            true);
        Run(app.mainWindow->rescueCardItem, driver);
        // Only the first photo is in the folder: the unfinished one was not written, not even in
        // part.
        EXPECT_EQ(NamesIn(out_), (std::vector<std::string>{"rescued-0001.X3F"}));
        EXPECT_EQ(ReadFile(out_ + "/rescued-0001.X3F"), first_.bytes);
    }

    const CameraFile first_ = Photo(1);
    const std::string out_ = dir_ / "out";
    GatedFileSystem gated_{RealFileSystem(), kRead};
};

TEST_F(StoppedRescueTest, TheStopButtonKeepsTheFilesWrittenAndLeavesNothingHalfWritten)
{
    ModalDriver driver;
    driver.Expect("RescueForm", Choose(dir_ / "card.img", out_));
    std::vector<ui::ListView::Row> rows;
    std::string summary;
    driver.Expect("RescueSummary", NoteSummary(&rows, &summary));
    RunStoppedBy([] { app.mainWindow->stopButton->Click(); }, driver);

    // The summary lists only the whole photo written before the stop.
    EXPECT_EQ(rows, (std::vector<ui::ListView::Row>{{"rescued-0001.X3F", "whole"}}));
    EXPECT_NE(summary.find("Stopped"), std::string::npos) << summary;
    // Once the rescue has ended the Stop button is gone.
    EXPECT_FALSE(app.mainWindow->stopButton->Showing());
}

TEST_F(StoppedRescueTest, ClosingTheMainWindowAsksThenStopsLikewise)
{
    ModalDriver driver;
    driver.Expect("RescueForm", Choose(dir_ / "card.img", out_));
    // Closing during a rescue asks kStopQuestion in a box titled "Tamberlin"; OK stops the rescue,
    // and the window then closes.
    driver.Expect("Tamberlin", [](ModalDriver::ModalWindow& box) {
        EXPECT_EQ(box.Text(), kStopQuestion);
        box.Answer(ModalResult::OK);
    });
    // Returns once the question is answered.
    RunStoppedBy([] { ui::testing::PressCloseBox(*app.mainWindow); }, driver);
    EXPECT_FALSE(app.mainWindow->Showing());
}

TEST_F(RescueWindowTest, ACardTheUserMayNotReadIsAskedOfTheDiskServiceOrExplained)
{
    struct Case {
        const char* name;
        std::string card;                          // the reader's device, or an image
        std::optional<DiskServiceFailure> failure; // nullopt: the service gives the card
        const char* reason;
        bool system;          // the system's own service, over a bus that is not there
        std::string expected; // in the message, or in the summary
    };
    // "no service" uses the system's service over a bus that is not there; "refused" quotes the
    // service's reason; "given" gets the card from it; an image is never asked of the service, so
    // its Failed answer is never seen.
    const Case cases[] = {
        {"no service", kDevice, DiskServiceFailure::NoService, "", true,
         "there is no disk service here to ask for access. To rescue it, " +
             HowToReadAsAdministrator(kDevice, "/photos") + ", or make an image of the card first (ddrescue)"},
        {"refused", kDevice, DiskServiceFailure::Refused, "Not authorized to perform operation", false,
         "Reading " + kDevice + " was not allowed: Not authorized to perform operation."},
        {"given", kDevice, std::nullopt, "", false, "1 file rescued."},
        // The service hands out devices, not the user's own files.
        {"an image", "/cards/card.img", DiskServiceFailure::Failed, "", false,
         "You may not read /cards/card.img. To rescue it, " + HowToReadAsAdministrator("/cards/card.img", "/photos") +
             "."},
    };
    for (const Case& c : cases) {
        // Each case's name is shown with any failure inside the loop.
        SCOPED_TRACE(c.name);
        MemoryFileSystem memory;
        const Bytes photo = Photo(1).bytes;
        memory.Put(c.card, photo);
        // The card's path cannot be read through notAllowed, so the disk service is the only way
        // to it.
        FaultyFileSystem notAllowed(memory, Faults::Unreadable(c.card));
        app.system.fileSystem = NotOwned(notAllowed);
        std::string asked;
        // The system's own service, where the platform has one, on a bus
        // that is not there.
        ASSERT_TRUE(SetEnvironment("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/tamberlin-test-bus"));
        // The test's service records the device asked for and answers from the case: its failure
        // and reason, or the card's source from memory.
        const DiskServiceOpener service = [&](const std::string& device) {
            asked = device;
            DiskServiceCard answer;
            if (c.failure) {
                answer.failure = *c.failure;
                answer.reason = c.reason;
            } else {
                answer.source = memory.OpenCard(device).source;
            }
            return answer;
        };
        // A null service leaves the app to its system's own, reached over the bus set above.
        app.system.diskService = c.system ? nullptr : service;

        const bool device = c.card == kReader.device;
        ModalDriver driver;
        // A device is chosen as row 0 of the reader list with no image; an image through the image
        // chooser.
        driver.Expect("RescueForm", Choose(device ? "" : c.card, "/photos", device ? 0 : -1));
        std::string message, summary;
        std::vector<ui::ListView::Row> rows;
        // A failure brings the rescue window back with a message; otherwise the summary follows.
        if (c.failure) {
            driver.Expect("RescueForm", NoteMessage(&message));
        } else {
            driver.Expect("RescueSummary", NoteSummary(&rows, &summary));
        }
        Run(app.mainWindow->rescueCardItem, driver);

        // The test's service is asked only for a device; with the system's service, or for an
        // image, asked stays empty.
        EXPECT_EQ(asked, c.system || !device ? "" : c.card);
        // The message is broken into the window's lines.
        std::replace(message.begin(), message.end(), '\n', ' ');
        // Joined because each case fills only one of message and summary.
        EXPECT_NE((message + summary).find(c.expected), std::string::npos) << message << summary;
        if (!c.failure) {
            // Given the card, the rescue wrote its one photo into /photos.
            EXPECT_EQ(memory.Get("/photos/rescued-0001.X3F"), photo);
        }
    }
}

TEST(RescueOutcome, TheSummarySaysWhatWasFoundWhatBecameOfItAndHowTheRescueEnded)
{
    // Builds totals from four counts; a disk-full reason is set only when some files were not
    // written, as the texts below expect.
    const auto totals = [](size_t whole, size_t previews, size_t alreadyThere, size_t notWritten) {
        RescueTotals t;
        t.written[RescueKind::Whole] = whole;
        t.written[RescueKind::PreviewOnly] = previews;
        t.alreadyThere = alreadyThere;
        t.notWritten = notWritten;
        t.whyNotWritten = {notWritten != 0 ? IoProblem::DiskFull : IoProblem::None, {}};
        return t;
    };
    RescueTotals stopped = totals(1, 0, 0, 0);
    stopped.stopped = true;
    RescueTotals needing = totals(8, 0, 0, 0);
    needing.written[RescueKind::HeaderLost] = 1;
    RescueTotals needingMore = needing;
    needingMore.written[RescueKind::HeaderLost] = 2;
    needingMore.written[RescueKind::NotRestored] = 1;
    RescueTotals unreadable = totals(1, 0, 0, 0);
    // 4,096 bytes in 3 unreadable areas, shown as "4.1 KB in 3 places".
    unreadable.unreadable = 4096;
    unreadable.unreadableAreas = 3;
    // Preview-only files count as rescued, so totals(2, 1, 0, 0) reads "3 files rescued.";
    // needingMore is 8 whole, 2 header lost and 1 not restored, 11 in all.
    const struct {
        RescueTotals totals;
        const char* text;
    } cases[] = {
        {totals(0, 0, 0, 0), "No photos were found."},
        {totals(1, 0, 0, 0), "1 file rescued."},
        {totals(2, 1, 0, 0), "3 files rescued."},
        {totals(2, 0, 1, 0), "3 files found: 2 rescued, 1 already in the folder."},
        {totals(0, 0, 3, 0), "3 files found: 3 already in the folder."},
        {totals(3, 0, 0, 4), "7 files found: 3 rescued, 4 could not be written.\n"
                             "The rescue stopped there: the disk is full. "
                             "Make room, or choose another folder, and rescue again."},
        {totals(0, 0, 0, 1), "1 file found: 1 could not be written.\nThe rescue stopped there: the disk is full. "
                             "Make room, or choose another folder, and rescue again."},
        // What needs the user is counted in the heading.
        {needing, "9 files rescued, 1 needs a good photo of its camera."},
        {needingMore, "11 files rescued, 2 need a good photo of their camera, 1 needs camera info."},
        {stopped, "1 file rescued.\nStopped: the files listed are complete; nothing half-written was left."},
        {unreadable, "1 file rescued.\nOn the card, 4.1 KB in 3 places could not be read."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RescueOutcomeText(c.totals), c.text);
    }
}

TEST(RescueProgress, ThePanelSaysWhatWasReadWhatWasFoundAndHowLongIsLeft)
{
    using std::chrono::seconds;
    // Sizes are in thousands, 512,000 bytes being "512 KB"; 59 s is under a minute, 89 s about 1
    // minute, 5,369 s about 89 minutes, and 5,400 s, an hour and a half, about 2 hours.
    const struct {
        uint64_t read, size;
        size_t files;
        std::optional<seconds> left;
        const char* text;
    } cases[] = {
        {0, 7'948'206'080, 0, std::nullopt, "0 bytes of 7.9 GB read\n0 files found"},
        {512'000, 64'000'000, 1, seconds(59), "512 KB of 64 MB read, less than a minute left\n1 file found"},
        {3'210'000'000, 7'948'206'080, 41, seconds(89), "3.2 GB of 7.9 GB read, about 1 minute left\n41 files found"},
        {1, 2, 2, seconds(89 * 60 + 29), "1 byte of 2 bytes read, about 89 minutes left\n2 files found"},
        {1, 2'000'000'000'000, 0, seconds(90 * 60), "1 byte of 2.0 TB read, about 2 hours left\n0 files found"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RescueProgressText(c.read, c.size, c.files, c.left), c.text);
    }
}

} // namespace

TEST_F(RescueWindowTest, TheHintFollowsTheChoiceAndACardImageShowsItsSize)
{
    // 1,500,000 zero bytes, listed as "1.5 MB".
    WriteFile(dir_ / "card.img", Bytes(1'500'000, 0));
    // The message as one line, wherever the window broke it.
    const auto message = [] {
        std::string text = app.rescueWindow->messageText->Caption();
        std::replace(text.begin(), text.end(), '\n', ' ');
        return text;
    };
    ModalDriver driver;
    driver.Expect("RescueForm", [&](ModalDriver::ModalWindow& window) {
        // Rescue with nothing chosen starts nothing; it shows the hint for the first choice
        // missing.
        app.rescueWindow->rescueButton->Click();
        EXPECT_EQ(message(), "Choose the card to rescue, or an image of it with Card Image File.");
        app.rescueWindow->imageDialog->SetChooser(
            [&](const ui::OpenDialog&) { return std::string(dir_ / "card.img"); });
        app.rescueWindow->imageButton->Click();
        EXPECT_EQ(message(), "Choose the folder the photos are saved in.");
        // The image's size, read off the window's thread.
        EXPECT_TRUE(ui::testing::WaitFor([] { return app.rescueWindow->cardList->Rows()[0][1] == "1.5 MB"; }, 5000));
        // The image takes the first row, named by its file with "(image)", while CardPath keeps
        // its full path.
        EXPECT_EQ(app.rescueWindow->cardList->Rows()[0][0], "card.img (image)");
        EXPECT_EQ(app.rescueWindow->CardPath(), dir_ / "card.img");
        app.rescueWindow->folderDialog->SetChooser([&](const ui::FolderDialog&) { return std::string(dir_ / "out"); });
        app.rescueWindow->folderButton->Click();
        // With card and folder chosen nothing is missing, so the message is empty.
        EXPECT_EQ(message(), "");
        window.Answer(ModalResult::Cancel);
    });
    Run(app.mainWindow->rescueCardItem, driver);
}

TEST_F(RescueWindowTest, WithNoCardReaderTheListSaysSoAndLookAgainShowsThatItLooked)
{
    std::vector<RemovableCard> readers;
    // readers is captured by reference, so filling it inside the window changes what Look Again
    // finds.
    app.system.cardLister = [&readers] { return readers; };
    std::string empty;
    std::string looked;
    ModalDriver driver;
    driver.Expect("RescueForm", [&](ModalDriver::ModalWindow& window) {
        // Read before the refresh, while no reader is listed.
        empty = app.rescueWindow->cardLabel->Caption();
        readers = {kReader};
        app.rescueWindow->refreshButton->Click();
        looked = app.rescueWindow->cardLabel->Caption();
        window.Answer(ui::ModalResult::Cancel);
    });
    Run(app.mainWindow->rescueCardItem, driver);
    EXPECT_EQ(empty, kNoCardText);
    // The label says that it looked again and how many readers it found.
    EXPECT_EQ(looked, "Card to rescue: looked again, 1 card reader found");
    // With no good photo chosen, the clear button reads "No good photo".
    EXPECT_EQ(app.rescueWindow->likeClearButton->Caption(), "No good photo");
}
