// The batch window as a user meets it: browsing, extracting one file or a
// whole folder, the summary, and a card that stops answering.
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "core/files/Paths.h"
#include "core/Platform.h"
#include "support/FaultyFileSystem.h"
#include "support/GatedFileSystem.h"
#include "support/WriteProtectedFileSystem.h"
#include "ui/toolkit/Background.h"
#include "WindowTest.h"

using namespace tamberlin;
using namespace tamberlin::test;
using ui::ModalResult;
using ui::testing::Key;

namespace {

std::string MakeFolder(const std::string& path)
{
    NewFolder(path);
    return path;
}

} // namespace

class ExDirFormTest : public WindowTest {
protected:
    // Opens the batch window on folder; act runs while it is up and should
    // close it, after the windows it opens, which expect queues. Returns the
    // summary the result dialog showed.
    std::string Browse(const std::string& folder, std::function<void()> act,
                       const std::function<void(ModalDriver&)>& expect = {})
    {
        std::string summary;
        ModalDriver driver;
        driver.Expect("ExDirForm", [&](ModalDriver::ModalWindow&) {
            WaitForLists();
            if (!folder.empty()) {
                app.batchWindow->folderList->SetDirectory(folder);
                WaitForLists();
            }
            act();
        });
        if (expect) {
            expect(driver);
        }
        driver.Expect("SuccessBox", PressOk(&summary));
        Run(app.mainWindow->extractJpegsItem, driver);
        return summary;
    }
};

TEST_F(ExDirFormTest, ExtractJpegsExtractsTheFolderAndSummarises)
{
    const std::string card = MakeFolder(dir_ / "card");
    WriteFile(JoinPath(card, "A.X3F"), SmallCameraFile(true));
    WriteFile(JoinPath(card, "B.x3f"), SmallCameraFile(true));
    WriteFile(JoinPath(card, "B.JPG"), {7});
    WriteFile(JoinPath(card, "C.X3F"), {1, 2});
    WriteFile(JoinPath(card, "D.X3F"), SmallCameraFile(true));
    WriteFile(JoinPath(card, "notes.txt"), {1});

    const std::string summary = Browse(card, [&] {
        ui::FileListBox& files = *app.batchWindow->fileList;
        ASSERT_EQ(files.Count(), 4); // A, B, C, D in any case, sorted
        EXPECT_EQ(files.Name(1), "B.x3f");
        // Extract File on D first, then the whole folder.
        files.Select(Listed("D.X3F"));
        EXPECT_EQ(app.batchWindow->Caption(), JoinPath(card, "D.X3F"));
        EXPECT_EQ(app.batch.ListJpegPath, JoinPath(card, "D.JPG"));
        app.batchWindow->extractFileButton->Click();
        EXPECT_EQ(app.batchWindow->extractFileButton->Caption(), "DONE");
        app.batchWindow->extractDirectoryButton->Click();
    });

    // D by Extract File, A by Extract Directory; B had its JPEG, C is too
    // short, and the summary says so under the count, and names it.
    EXPECT_EQ(summary, "2 Jpeg files created\n1 is damaged\nC.X3F: Zero Length File");
    EXPECT_EQ(ReadFile(JoinPath(card, "A.JPG")), kJpeg);
    EXPECT_EQ(ReadFile(JoinPath(card, "B.JPG")), Bytes{7});
    EXPECT_FALSE(Exists(JoinPath(card, "C.JPG")));
    // The failure stays on the button until the list changes again.
    EXPECT_EQ(app.batchWindow->extractFileButton->Caption(), "Zero Length File");
    EXPECT_EQ(app.batch.JpegCount, 0);

    // The next showing starts from 0; its close box gives the summary too.
    const std::string next = Browse("", [] {
        EXPECT_EQ(app.batchWindow->extractFileButton->Caption(), "Zero Length File");
        ui::testing::PressCloseBox(*app.batchWindow);
    });
    EXPECT_EQ(next, "0 Jpeg files created");
}

TEST_F(ExDirFormTest, TheHandlersKeepTheControlsInStep)
{
    const std::string folder = MakeFolder(dir_ / "steps");
    MakeFolder(JoinPath(folder, "sub"));
    WriteFile(JoinPath(folder, "E.X3F"), SmallCameraFile(true));
    WriteFile(JoinPath(folder, "noext"), SmallCameraFile(true));

    Browse(folder, [&] {
        EXPECT_EQ(app.batchWindow->fileList->Directory(), folder);
        // After a change of folder nothing is selected, and Extract File
        // has nothing to work on.
        EXPECT_EQ(app.batchWindow->Caption(), "Extract Jpegs");
        EXPECT_EQ(app.batchWindow->extractFileButton->Caption(), "Extract File");
        EXPECT_FALSE(app.batchWindow->extractFileButton->Enabled());
        EXPECT_TRUE(app.batch.ListSourcePath.empty());

        // A double-click on a name selects it, then extracts it.
        app.batchWindow->fileList->DoubleClick(Listed("E.X3F"));
        EXPECT_EQ(app.batchWindow->Caption(), JoinPath(folder, "E.X3F"));
        EXPECT_EQ(app.batchWindow->extractFileButton->Caption(), "DONE");
        EXPECT_EQ(ReadFile(JoinPath(folder, "E.JPG")), kJpeg);

        // Choosing the same drive again, by its change and its click,
        // changes nothing.
        app.batchWindow->driveBox->Choose(0);
        WaitForLists();
        EXPECT_EQ(app.batchWindow->folderList->Directory(), folder);

        // Opening a folder in the list moves the file list with it.
        const auto& lines = app.batchWindow->folderList->Lines();
        const auto sub = std::find_if(lines.begin(), lines.end(), [](const auto& l) { return l.text == "sub"; });
        ASSERT_NE(sub, lines.end());
        EXPECT_GT(sub->indent, 0);
        app.batchWindow->folderList->Open(static_cast<int>(sub - lines.begin()));
        WaitForLists();
        EXPECT_EQ(app.batchWindow->fileList->Directory(), JoinPath(folder, "sub"));
        EXPECT_EQ(app.batchWindow->fileList->Count(), 0);
        ui::testing::PressCloseBox(*app.batchWindow);
    });
}

TEST_F(ExDirFormTest, TheFolderIsReadAgainAtEveryShowingAndEveryEntry)
{
    const std::string card = MakeFolder(dir_ / "card");
    WriteFile(JoinPath(card, "A.X3F"), SmallCameraFile(true));
    Browse(card, [] {
        EXPECT_EQ(app.batchWindow->fileList->Count(), 1);
        app.batchWindow->fileList->Select(0);
        ui::testing::PressCloseBox(*app.batchWindow);
    });

    // Copied in while the window was closed: listed on the next showing,
    // with the file selected before still selected.
    WriteFile(JoinPath(card, "B.X3F"), SmallCameraFile(true));
    const std::string summary = Browse("", [&] {
        WaitForLists();
        EXPECT_EQ(app.batchWindow->fileList->Count(), 2);
        EXPECT_EQ(app.batchWindow->fileList->FileName(), JoinPath(card, "A.X3F"));
        EXPECT_EQ(app.batch.ListSourcePath, JoinPath(card, "A.X3F"));

        // Copied in while the window is open: entering the folder again
        // (its own line in the folder list) reads it again.
        WriteFile(JoinPath(card, "C.X3F"), SmallCameraFile(true));
        const auto& lines = app.batchWindow->folderList->Lines();
        const auto self = std::find_if(lines.begin(), lines.end(), [](const auto& l) { return l.text == "card"; });
        ASSERT_NE(self, lines.end());
        app.batchWindow->folderList->Open(static_cast<int>(self - lines.begin()));
        WaitForLists();
        EXPECT_EQ(app.batchWindow->fileList->Count(), 3);
        app.batchWindow->extractDirectoryButton->Click();
    });
    EXPECT_EQ(summary, "3 Jpeg files created");
}

TEST_F(ExDirFormTest, ExtractFileAsksBeforeReplacingTheCamerasOwnJpeg)
{
    const std::string card = MakeFolder(dir_ / "card");
    WriteFile(JoinPath(card, "SDIM0001.X3F"), SmallCameraFile(true));
    const Bytes cameras = {0xFF, 0xD8, 'c', 'a', 'm', 0xFF, 0xD9};
    WriteFile(JoinPath(card, "SDIM0001.JPG"), cameras);
    const auto act = [&] {
        app.batchWindow->fileList->Select(Listed("SDIM0001.X3F"));
        app.batchWindow->extractFileButton->Click(); // kept: No is the default
        EXPECT_EQ(app.batchWindow->extractFileButton->Caption(), "SDIM0001.JPG exists");
        EXPECT_EQ(ReadFile(JoinPath(card, "SDIM0001.JPG")), cameras);
        app.batchWindow->extractFileButton->Click(); // replaced
        EXPECT_EQ(app.batchWindow->extractFileButton->Caption(), "DONE");
        ui::testing::PressCloseBox(*app.batchWindow);
    };
    const auto questions = [](ModalDriver& driver) {
        for (const bool replace : {false, true}) {
            driver.Expect("Tamberlin", [replace](ModalDriver::ModalWindow& box) {
                EXPECT_EQ(box.Text(), "SDIM0001.JPG already exists. Replace it?");
                EXPECT_EQ(box.DefaultAnswer(), ModalResult::Cancel);
                if (replace) {
                    box.Answer(ModalResult::OK);
                } else {
                    box.PressKey(Key::Enter);
                }
            });
        }
    };
    EXPECT_EQ(Browse(card, act, questions), "1 Jpeg files created");
    EXPECT_EQ(ReadFile(JoinPath(card, "SDIM0001.JPG")), kJpeg);
}

TEST_F(ExDirFormTest, AWriteProtectedCardsPreviewsGoWhereTheUserSays)
{
    const std::string card = MakeFolder(dir_ / "card");
    const std::string elsewhere = MakeFolder(dir_ / "previews");
    for (const char* name : {"A.X3F", "B.X3F", "C.X3F"}) {
        WriteFile(JoinPath(card, name), SmallCameraFile(true));
    }
    WriteFile(JoinPath(elsewhere, "b.jpg"), {7}); // there already, in another letter case
    app.system.fileSystem = std::make_shared<WriteProtectedFileSystem>(RealFileSystem(), card);

    // The folder the user chooses takes them, under the same names; a
    // preview already there is kept, as beside its X3F file.
    std::string asked;
    std::string why;
    app.batchWindow->outputFolderDialog->SetChooser([&](const ui::FolderDialog& dialog) {
        asked = dialog.Title();
        why = dialog.Note();
        return std::optional<std::string>(elsewhere);
    });
    std::string summary = Browse(card, [] { app.batchWindow->extractDirectoryButton->Click(); });
    EXPECT_EQ(asked, "Choose a folder for the JPEG files");
    EXPECT_EQ(why, "The JPEG files cannot be written in " + card + ": the disk is write-protected. Choose another "
                   "folder.");
    EXPECT_EQ(summary, "2 Jpeg files created");
    EXPECT_EQ(NamesIn(elsewhere), (std::vector<std::string>{"A.JPG", "C.JPG", "b.jpg"}));
    EXPECT_EQ(ReadFile(JoinPath(elsewhere, "A.JPG")), kJpeg);
    EXPECT_EQ(ReadFile(JoinPath(elsewhere, "b.jpg")), Bytes{7});

    // With no folder chosen, the first file says it could not be written,
    // and why, once: every other would fail the same way.
    app.batchWindow->outputFolderDialog->SetChooser([](const ui::FolderDialog&) { return std::nullopt; });
    summary = Browse(card, [] { app.batchWindow->extractDirectoryButton->Click(); });
    EXPECT_EQ(summary, "0 Jpeg files created\n1 could not be written (the disk is write-protected)\n"
                       "A.X3F: Write Error");
    EXPECT_EQ(NamesIn(card), (std::vector<std::string>{"A.X3F", "B.X3F", "C.X3F"}));
}

TEST_F(ExDirFormTest, TheHighlightedFileIsTheOneExtractFileUses)
{
    const std::string card = MakeFolder(dir_ / "card");
    for (const char* name : {"A.X3F", "B.X3F", "C.X3F"}) {
        WriteFile(JoinPath(card, name), SmallCameraFile(true));
    }
    WriteFile(JoinPath(card, "C.JPG"), {7});
    // Extract Directory leaves the last file it visited in the record, while
    // the list still highlights the one the user chose.
    Browse(card, [] {
        app.batchWindow->fileList->Select(Listed("A.X3F"));
        app.batchWindow->extractDirectoryButton->Click();
    });
    EXPECT_EQ(app.batch.ListSourcePath, JoinPath(card, "C.X3F"));
    Browse("", [&] {
        WaitForLists();
        EXPECT_EQ(app.batchWindow->fileList->FileName(), JoinPath(card, "A.X3F"));
        EXPECT_EQ(app.batch.ListSourcePath, JoinPath(card, "A.X3F"));
        EXPECT_EQ(app.batchWindow->Caption(), JoinPath(card, "A.X3F"));
        EXPECT_TRUE(app.batchWindow->extractFileButton->Enabled());
        ui::testing::PressCloseBox(*app.batchWindow);
    });
}

TEST_F(ExDirFormTest, TheListsAnswerTheKeyboard)
{
    const std::string folder = MakeFolder(dir_ / "keys");
    MakeFolder(JoinPath(folder, "alpha"));
    MakeFolder(JoinPath(folder, "sub"));
    WriteFile(JoinPath(folder, "E.X3F"), SmallCameraFile(true));
    WriteFile(JoinPath(folder, "F.X3F"), SmallCameraFile(true));
    Browse(folder, [&] {
        // The first Down selects the first file; Enter extracts it.
        app.batchWindow->fileList->SetFocus();
        ui::testing::PressKey(*app.batchWindow->fileList, Key::Down);
        EXPECT_EQ(app.batchWindow->fileList->ItemIndex(), 0);
        EXPECT_EQ(app.batchWindow->Caption(), JoinPath(folder, "E.X3F"));
        ui::testing::PressKey(*app.batchWindow->fileList, Key::Enter);
        EXPECT_EQ(app.batchWindow->extractFileButton->Caption(), "DONE");
        EXPECT_TRUE(Exists(JoinPath(folder, "E.JPG")));
        EXPECT_TRUE(app.batchWindow->Showing()); // Enter does not close the window
        // The list the user was in has the focus again once the work is done.
        EXPECT_TRUE(app.batchWindow->fileList->Focused());

        // Tab runs in reading order: drive, folders, files, the buttons.
        ui::testing::PressKey(*app.batchWindow->fileList, Key::Down);
        app.batchWindow->driveBox->SetFocus();
        const std::vector<ui::Control*> order{app.batchWindow->driveBox, app.batchWindow->folderList,
                                              app.batchWindow->fileList, app.batchWindow->extractDirectoryButton,
                                              app.batchWindow->extractFileButton};
        for (size_t i = 0; i + 1 < order.size(); ++i) {
            ui::testing::PressKey(*order[i], Key::Tab);
            EXPECT_TRUE(order[i + 1]->Focused()) << order[i + 1]->Name();
        }
        // Each button shows its access key.
        EXPECT_EQ(app.batchWindow->extractFileButton->Mnemonic(), "F");
        EXPECT_EQ(app.batchWindow->extractDirectoryButton->Mnemonic(), "D");

        // Typing a folder's first letters finds it; Enter opens it.
        ui::testing::TypeText(*app.batchWindow->folderList, "su");
        ui::testing::PressKey(*app.batchWindow->folderList, Key::Enter);
        WaitForLists();
        EXPECT_EQ(app.batchWindow->folderList->Directory(), JoinPath(folder, "sub"));
        ui::testing::PressCloseBox(*app.batchWindow);
    });
}

TEST_F(ExDirFormTest, LongNamesAreToldApartAndShownWholeInTheirHint)
{
    const std::string folder = MakeFolder(dir_ / "long");
    const std::string first = "SDIM_holiday_in_the_mountains_with_friends_0001.X3F";
    const std::string second = "SDIM_holiday_in_the_mountains_with_friends_0002.X3F";
    WriteFile(JoinPath(folder, first), SmallCameraFile(true));
    WriteFile(JoinPath(folder, second), SmallCameraFile(true));
    Browse(folder, [&] {
        ui::FileListBox& files = *app.batchWindow->fileList;
        const std::string a = ui::testing::ShownLine(files, Listed(first));
        const std::string b = ui::testing::ShownLine(files, Listed(second));
        EXPECT_NE(a, first); // shortened to fit the list
        EXPECT_NE(a, b);     // but their ends still differ
        EXPECT_EQ(a.substr(a.size() - 8), "0001.X3F");
        EXPECT_EQ(ui::testing::LineHint(files, Listed(first)), first);
        ui::testing::PressCloseBox(*app.batchWindow);
    });
}

TEST_F(ExDirFormTest, TheDriveListOpensWideEnoughForItsLabels)
{
    class LongLabels final : public TestFolders {
    public:
        using TestFolders::TestFolders;
        std::vector<ui::DriveInfo> Drives() override
        {
            std::vector<ui::DriveInfo> drives = TestFolders::Drives();
            drives.push_back({JoinPath(StartFolder(), "card"), CardDriveLabel("NIKON_D70_BACKUP_CARD"), true});
            return drives;
        }
    };
    ui::UseFolderSource(std::make_shared<LongLabels>(dir_.Path()));
    Browse("", [] {
        ui::DriveComboBox& combo = *app.batchWindow->driveBox;
        ASSERT_EQ(combo.Drives().size(), 2u);
        EXPECT_EQ(combo.Bounds().width, 121); // the box keeps its size
        EXPECT_GE(ui::testing::DropDownWidth(combo), ui::TextWidth(combo.GetFont(), combo.Drives()[1].label));
        ui::testing::PressCloseBox(*app.batchWindow);
    });
}

TEST_F(ExDirFormTest, AFolderThatNeverAnswersLeavesTheWindowAlive)
{
    // A mount that stopped answering: every read of a folder on it waits
    // forever (here, until the test ends).
    struct Stalled final : TestFolders {
        using TestFolders::TestFolders;
        ui::FolderNames Subfolders(const std::string&) override
        {
            std::unique_lock lock(mutex);
            ++inside;
            released.wait(lock, [this] { return release; });
            --inside;
            released.notify_all();
            return {};
        }
        // Lets the reads through, and returns once they have left.
        void Release()
        {
            std::unique_lock lock(mutex);
            release = true;
            released.notify_all();
            released.wait(lock, [this] { return inside == 0; });
        }
        std::mutex mutex;
        std::condition_variable released;
        bool release = false;
        int inside = 0;
    };
    // Shared with the readings, which may still be on their way in when
    // the window is gone.
    auto stalled = std::make_shared<Stalled>(dir_.Path());
    ui::UseFolderSource(stalled);
    auto files = std::make_shared<GatedFileSystem>(RealFileSystem()); // its files' folder too
    app.system.fileSystem = files;

    const auto start = std::chrono::steady_clock::now();
    std::string summary;
    ModalDriver driver;
    driver.Expect("ExDirForm", [&](ModalDriver::ModalWindow&) {
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
        const auto saysNotAnswering = [](const std::vector<ui::ListLine>& lines) {
            return !lines.empty() && lines.back().text == ui::kNotAnsweringText &&
                   lines.back().kind == ui::ListLine::Kind::Notice;
        };
        EXPECT_TRUE(ui::testing::WaitFor(
            [&] {
                return saysNotAnswering(app.batchWindow->folderList->Lines()) &&
                       saysNotAnswering(app.batchWindow->fileList->Lines());
            },
            ui::kNotAnsweringMs + 2000));
        EXPECT_EQ(app.batchWindow->fileList->Count(), 0);
        EXPECT_FALSE(
            app.batchWindow->extractDirectoryButton->Enabled()); // nothing to extract while the folder is unread
        ui::testing::PressCloseBox(*app.batchWindow);
    });
    driver.Expect("SuccessBox", PressOk(&summary));
    Run(app.mainWindow->extractJpegsItem, driver);
    EXPECT_EQ(summary, "0 Jpeg files created");
    // The card answers after the window has closed: the lists take it in.
    stalled->Release();
    files->Open();
    EXPECT_TRUE(ui::testing::WaitFor(
        [] { return !app.batchWindow->fileList->Reading() && !app.batchWindow->folderList->Reading(); }, 5000));
}

TEST_F(ExDirFormTest, ClosingDuringExtractDirectoryAsksThenStopsAndKeepsWhatWasDone)
{
    const std::string card = MakeFolder(dir_ / "card");
    for (const char* name : {"A.X3F", "B.X3F"}) {
        WriteFile(JoinPath(card, name), SmallCameraFile(true));
    }
    // Escape is the window's close box, also while it works.
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"the close box", [] { ui::testing::PressCloseBox(*app.batchWindow); }},
        {"Escape", [] { ui::testing::PressKey(*app.batchWindow, Key::Escape); }},
    };
    for (const auto& [way, close] : ways) {
        SCOPED_TRACE(way);
        app.system.fileSystem = nullptr;
        auto stalled = std::make_shared<GatedFileSystem>(RealFileSystem());
        std::string summary;
        ModalDriver driver;
        driver.Expect("ExDirForm", [&](ModalDriver::ModalWindow&) {
            WaitForLists();
            app.batchWindow->folderList->SetDirectory(card);
            WaitForLists();
            app.system.fileSystem = stalled; // the card stops answering now
            ui::Timer closer;
            closer.Start(
                5,
                [&] {
                    if (stalled->Waiting() && ui::testing::ActiveModal() != nullptr &&
                        ui::testing::ActiveModal()->Name() == "ExDirForm") {
                        closer.Stop();
                        // Returns once the question is answered; then the card
                        // answers again, and the work finds itself stopped.
                        close();
                        stalled->Open();
                    }
                },
                true);
            app.batchWindow->extractDirectoryButton->Click();
        });
        driver.Expect("Tamberlin", [](ModalDriver::ModalWindow& box) {
            EXPECT_EQ(box.Text(), kStopQuestion);
            box.Answer(ModalResult::OK);
        });
        driver.Expect("SuccessBox", PressOk(&summary));
        Run(app.mainWindow->extractJpegsItem, driver);
        EXPECT_EQ(summary, "0 Jpeg files created");
        EXPECT_EQ(NamesIn(card), (std::vector<std::string>{"A.X3F", "B.X3F"}));
    }
}
