// The main window and the result dialogs as a user meets them: every command
// run through its menu item, the file chooser stood in for and the modal
// windows answered by a driver.
#include <atomic>
#include <ostream>
#include <stdexcept>

#include "core/Platform.h"
#include "support/FaultyFileSystem.h"
#include "support/GatedFileSystem.h"
#include "support/RestoreModel.h"
#include "support/WriteProtectedFileSystem.h"
#include "ui/toolkit/Application.h"
#include "ui/toolkit/Background.h"
#include "WindowTest.h"

namespace tamberlin::ui {
inline void PrintTo(const Rect& rect, std::ostream* out)
{
    *out << '{' << rect.left << ", " << rect.top << ", " << rect.width << ", " << rect.height << '}';
}
} // namespace tamberlin::ui

using namespace tamberlin;
using namespace tamberlin::test;
using ui::Font;
using ui::ModalResult;
using ui::Rect;

namespace {

struct Layout {
    const char* window;
    const char* control;
    Rect bounds;
    const char* text;
    Font font;
};

ui::Window* WindowNamed(const std::string& name)
{
    for (ui::Window* window :
         std::initializer_list<ui::Window*>{app.mainWindow, app.batchWindow, app.resultDialog, app.failureDialog}) {
        if (window->Name() == name) {
            return window;
        }
    }
    return nullptr;
}

std::string TextOf(ui::Control* control)
{
    if (auto* text = dynamic_cast<ui::StaticText*>(control)) {
        return text->Caption();
    }
    if (auto* button = dynamic_cast<ui::Button*>(control)) {
        return button->Caption();
    }
    if (auto* picture = dynamic_cast<ui::PictureView*>(control)) {
        return picture->Text();
    }
    return {};
}

} // namespace

TEST_F(WindowTest, ControlsStandWhereTheyWereDesigned)
{
    const Layout layouts[] = {
        {"Form1", "BarPanel", {56, 32, 417, 201}, "", {11, false}},
        {"Form1", "Bar1", {24, 112, 369, 57}, "", {11, false}},
        {"Form1", "BarText", {8, 49, 401, 40}, "", {13, true}},
        {"SuccessBox", "Bevel1", {16, 16, 265, 33}, "", {13, false}},
        {"SuccessBox", "SuccessText", {24, 24, 249, 20}, "No jpeg images found", {13, true}},
        {"SuccessBox", "BitBtn1", {104, 64, 75, 25}, "OK", {13, false}},
        {"FailBox", "Label1", {8, 32, 489, 25}, "File restore failed. - No Camera info.", {13, true}},
        {"FailBox",
         "Label2",
         {8, 80, 489, 25},
         "Use  Acquire | Camera info to obtain valid info from a known good file, then retry.",
         {13, false}},
        {"FailBox", "BitBtn1", {184, 128, 137, 41}, "Cancel", {13, true}},
        {"ExDirForm", "DriveComboBox1", {16, 32, 121, 19}, "", {11, false}},
        {"ExDirForm", "DirectoryListBox1", {152, 32, 241, 217}, "", {11, false}},
        {"ExDirForm", "FileListBox1", {416, 32, 145, 217}, "", {11, false}},
        {"ExDirForm", "Button1", {152, 280, 241, 49}, "Extract Directory", {11, false}},
        {"ExDirForm", "BitBtn1", {416, 280, 145, 49}, "Extract File", {11, false}},
        // Beside the designed controls: the window grows by it.
        {"ExDirForm", "PreviewPane", {577, 32, 256, 217}, "", {11, false}},
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(std::string(layout.window) + "." + layout.control);
        ui::Window* window = WindowNamed(layout.window);
        ASSERT_NE(window, nullptr);
        ui::Control* control = window->Find(layout.control);
        ASSERT_NE(control, nullptr);
        // Where the platform put it, not where the window asked for it. A
        // closed drop-down list's height is the platform's to finish: Wine's
        // stands two pixels higher than asked.
        const Rect shown = ui::testing::ShownBounds(*control);
        if (dynamic_cast<ui::DriveComboBox*>(control) != nullptr) {
            EXPECT_EQ((Rect{shown.left, shown.top, shown.width, layout.bounds.height}), layout.bounds);
            EXPECT_NEAR(shown.height, layout.bounds.height, 2);
        } else {
            EXPECT_EQ(shown, layout.bounds);
        }
        EXPECT_EQ(TextOf(control), layout.text);
        const Font font = control->GetFont();
        EXPECT_EQ(font.bold, layout.font.bold);
        if (std::string(layout.window) == "FailBox" && std::string(layout.control).rfind("Label", 0) == 0) {
            // Fixed texts keep their design height unless this platform's
            // font is too wide for them: then they shrink just enough to fit.
            EXPECT_LE(font.pixelHeight, layout.font.pixelHeight);
            EXPECT_GE(font.pixelHeight, 9);
            EXPECT_LE(ui::TextWidth(font, layout.text), layout.bounds.width);
        } else {
            EXPECT_EQ(font.pixelHeight, layout.font.pixelHeight);
        }
    }
}

TEST_F(WindowTest, WindowsHaveTheirSizesCaptionsAndFrames)
{
    // The outer size, frame included, once each window has been shown.
    const std::pair<ui::Window*, ui::Size> outer[] = {
        {app.mainWindow, {543, 311}}, {app.batchWindow, {609 + 272, 382}}, {app.failureDialog, {512, 225}}};
    for (const auto& [window, size] : outer) {
        window->Show();
        EXPECT_TRUE(ui::testing::WaitFor([&] { return window->OuterSize() == size; }, 2000)) << window->Name();
        if (window != app.mainWindow) {
            window->Hide();
        }
    }
    EXPECT_EQ(app.mainWindow->Caption(), "Tamberlin");
    EXPECT_EQ(app.mainWindow->GetFont(), (Font{11, false}));
    EXPECT_EQ(app.resultDialog->Caption(), "Result");
    EXPECT_EQ(app.failureDialog->Caption(), "Failed");
    // Named from its first showing, until a file is highlighted.
    EXPECT_EQ(app.batchWindow->Caption(), "Extract Jpegs");
    // The result dialog is sized by its client area and offers nothing on
    // its frame; the failure dialog can be resized, minimised and closed;
    // the batch window, a dialog of the main window, only closed.
    EXPECT_EQ(app.resultDialog->ClientSize(), (ui::Size{298, 106}));
    EXPECT_EQ(app.resultDialog->Frame(), ui::kDialogFrame);
    EXPECT_EQ(app.failureDialog->Frame(), ui::kSizeableFrame);
    EXPECT_EQ(app.batchWindow->Frame(), ui::kSizeableDialogFrame);
    EXPECT_TRUE(app.resultDialog->okButton->IsDefault());
    EXPECT_FALSE(app.mainWindow->progressPanel->Showing());
    EXPECT_EQ(app.mainWindow->progressText->GetAlignment(), ui::Alignment::Center);
    EXPECT_EQ(app.resultDialog->resultText->GetAlignment(), ui::Alignment::Center);
    EXPECT_EQ(app.mainWindow->progressBar->Position(), 0);
}

TEST_F(WindowTest, TheMenuHasItsItemsInOrder)
{
    std::vector<std::string> seen;
    for (const auto& menu : app.mainWindow->menu->Items()) {
        seen.push_back(menu->Caption() + ":");
        for (const auto& item : menu->Items()) {
            seen.push_back(item->Caption());
        }
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"File:", "Restore", "Extract Jpeg", "Rescue Card...", "-", "Exit",
                                              "Directory:", "Extract Jpegs", "Acquire:", "Camera info"}));
    EXPECT_FALSE(app.mainWindow->separator->Enabled());
    EXPECT_TRUE(app.mainWindow->separator->IsSeparator());
    EXPECT_EQ(app.mainWindow->openDialog->Description(), "Raw files");
    EXPECT_EQ(app.mainWindow->openDialog->DefaultExtension(), "X3F");
    const auto& patterns = app.mainWindow->openDialog->Patterns();
    EXPECT_NE(std::find(patterns.begin(), patterns.end(), "*.X3F"), patterns.end());
    EXPECT_NE(std::find(patterns.begin(), patterns.end(), "*.x3f"), patterns.end());
}

TEST_F(WindowTest, AltAndAMenusLetterOpenItAndAnItemsLetterChoosesIt)
{
    struct Case {
        char letter;
        ui::MenuItem* opens;
    };
    const Case cases[] = {
        {'f', app.mainWindow->fileMenu},
        {'D', app.mainWindow->directoryMenu},
        {'a', app.mainWindow->acquireMenu},
        {'r', nullptr},
        {'q', nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ui::testing::PressMnemonics(*app.mainWindow, c.letter), c.opens) << c.letter;
    }

    // An ampersand of the text itself is shown, never taken for the mark.
    ui::MenuItem* both = app.mainWindow->acquireMenu->Add("Both", "Save && &Quit");
    EXPECT_EQ(both->Caption(), "Save & Quit");
    EXPECT_EQ(both->Mnemonic(), "Q");
    // In the open menu each item's letter chooses that item, and no other.
    std::vector<std::string> chosen;
    std::vector<std::string> items;
    for (const auto& menu : app.mainWindow->menu->Items()) {
        for (const auto& item : menu->Items()) {
            if (!item->IsSeparator()) {
                item->OnClick = [&chosen, name = item->Name()] { chosen.push_back(name); };
                items.push_back(item->Name());
            }
        }
    }
    for (const auto& menu : app.mainWindow->menu->Items()) {
        for (const auto& item : menu->Items()) {
            if (!item->IsSeparator()) {
                ASSERT_EQ(item->Mnemonic().size(), 1u) << item->Name();
                EXPECT_EQ(ui::testing::PressMnemonics(*app.mainWindow, menu->Mnemonic()[0], item->Mnemonic()),
                          menu.get());
            }
        }
    }
    EXPECT_EQ(chosen, items);
    EXPECT_TRUE(app.mainWindow->Showing());
}

TEST_F(WindowTest, CancellingTheOpenDialogShowsNothingAndChangesNothing)
{
    app.job.StatusText = "kept";
    app.resultDialog->resultText->SetCaption("kept too");
    Choose(std::nullopt);
    for (ui::MenuItem* item :
         {app.mainWindow->restoreItem, app.mainWindow->extractJpegItem, app.mainWindow->cameraInfoItem}) {
        ModalDriver driver; // expects no window at all
        Run(item, driver);
        EXPECT_EQ(app.job.StatusText, "kept");
        EXPECT_EQ(app.resultDialog->resultText->Caption(), "kept too");
    }
}

TEST_F(WindowTest, RestoreWithoutCameraInfoShowsOnlyTheFailureDialogThenWorksOnceAcquired)
{
    WriteFile(dir_ / "LOST.X3F", SmallCameraFile(false));
    WriteFile(dir_ / "GOOD.X3F", SmallCameraFile(true));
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
            app.failureDialog->cancelButton->Click();
        });
        Run(app.mainWindow->restoreItem, driver);
    }
    EXPECT_FALSE(Exists(dir_ / "LOST_restored.X3F"));
    EXPECT_EQ(app.job.StatusText, "earlier");

    std::string text;
    Choose(dir_ / "GOOD.X3F");
    {
        ModalDriver driver;
        driver.Expect("SuccessBox", PressOk(&text));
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
    EXPECT_EQ(ReadFile(dir_ / "LOST_restored.X3F"), *ModelRestore(SmallCameraFile(false), ReadFile(app.camfFile)));
    EXPECT_FALSE(app.mainWindow->progressPanel->Showing());
    EXPECT_EQ(app.mainWindow->progressText->Caption(), "Copying file segments");
    // Left where the copy's last byte put it: (N - 1) * 100 / N of the N
    // bytes kept, those before the directory.
    const uint64_t kept = SmallCamera(false).directory;
    EXPECT_EQ(app.mainWindow->progressBar->Position(), ProgressMeter::Percent(kept - 1, kept));
}

TEST_F(WindowTest, EachCommandShowsItsOutcome)
{
    WriteFile(dir_ / "GOOD.X3F", SmallCameraFile(true));
    WriteFile(dir_ / "low.x3f", SmallCameraFile(true));
    WriteFile(dir_ / "LOST.X3F", SmallCameraFile(false));
    WriteFile(dir_ / "NOPREVIEW.X3F", SmallCameraFile(true, false));
    WriteFile(dir_ / "SHORT.X3F", {1, 2, 3});
    Bytes corrupt = SmallCameraFile(true);
    corrupt[corrupt.size() - 13] = 0x7F; // the last entry's offset, far past the end
    WriteFile(dir_ / "CORRUPT.X3F", corrupt);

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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        app.job.StatusText = "an earlier outcome";
        Choose(dir_ / c.file);
        std::string text;
        ModalDriver driver;
        driver.Expect("SuccessBox", PressOk(&text));
        Run(app.mainWindow->*c.command, driver);
        EXPECT_EQ(text, c.outcome);
    }
    EXPECT_EQ(ReadFile(dir_ / "GOOD.JPG"), kJpeg);
}

TEST_F(WindowTest, AFileThereIsReplacedOnlyWhenTheUserSaysSo)
{
    // A camera set to RAW+JPEG, and a restore made before, in other cases.
    WriteFile(dir_ / "SDIM0001.X3F", SmallCameraFile(true));
    const Bytes cameras = {0xFF, 0xD8, 'c', 'a', 'm', 0xFF, 0xD9};
    WriteFile(dir_ / "SDIM0001.jpg", cameras);
    WriteFile(dir_ / "sdim0001_restored.x3f", {1, 2, 3});

    for (ui::MenuItem* TForm1::*command : {&TForm1::extractJpegItem, &TForm1::restoreItem}) {
        const bool extract = command == &TForm1::extractJpegItem;
        const std::string there = extract ? "SDIM0001.jpg" : "sdim0001_restored.x3f";
        const Bytes before = ReadFile(dir_ / there);
        SCOPED_TRACE(there);
        Choose(dir_ / "SDIM0001.X3F");
        {
            // No is the default: Enter keeps the file, and nothing follows.
            ModalDriver driver;
            driver.Expect("Tamberlin", [&](ModalDriver::ModalWindow& box) {
                EXPECT_EQ(box.Text(), there + " already exists. Replace it?");
                EXPECT_EQ(box.DefaultAnswer(), ModalResult::Cancel);
                box.PressKey(ui::testing::Key::Enter);
            });
            Run(app.mainWindow->*command, driver);
        }
        EXPECT_EQ(ReadFile(dir_ / there), before);

        std::string text;
        {
            ModalDriver driver;
            driver.Expect("Tamberlin", ModalDriver::Press(ModalResult::OK));
            driver.Expect("SuccessBox", PressOk(&text));
            Run(app.mainWindow->*command, driver);
        }
        EXPECT_EQ(text, there + " created");
        EXPECT_NE(ReadFile(dir_ / there), before);
    }
    EXPECT_EQ(ReadFile(dir_ / "SDIM0001.jpg"), kJpeg);
    EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"SDIM0001.X3F", "SDIM0001.jpg", "sdim0001_restored.x3f"}));
}

TEST_F(WindowTest, AWriteProtectedFolderAsksForAnotherAndAWriteErrorSaysWhy)
{
    const std::string card = dir_ / "card";
    const std::string elsewhere = dir_ / "elsewhere";
    ASSERT_TRUE(NewFolder(card));
    ASSERT_TRUE(NewFolder(elsewhere));
    WriteFile(card + "/SDIM0001.X3F", SmallCameraFile(true));
    app.system.fileSystem = std::make_shared<WriteProtectedFileSystem>(RealFileSystem(), card);

    std::optional<std::string> chosen = elsewhere;
    std::string title;
    app.mainWindow->outputFolderDialog->SetChooser([&](const ui::FolderDialog& dialog) {
        title = dialog.Title();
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
        chosen = elsewhere;
        {
            ModalDriver driver;
            driver.Expect("SuccessBox", PressOk(&text));
            Run(app.mainWindow->*c.command, driver);
        }
        EXPECT_EQ(title, "Choose a folder for " + std::string(c.name) + ": the disk is write-protected");
        EXPECT_EQ(text, std::string(c.name) + " created");
        EXPECT_TRUE(Exists(JoinPath(elsewhere, c.name)));

        // Without another folder, the Write Error and why.
        chosen = std::nullopt;
        {
            ModalDriver driver;
            driver.Expect("SuccessBox", PressOk(&text));
            Run(app.mainWindow->*c.command, driver);
        }
        EXPECT_EQ(text, "Write Error\nThe disk is write-protected.");
    }
    EXPECT_EQ(NamesIn(card), std::vector<std::string>{"SDIM0001.X3F"});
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
    app.resultDialog->ShowModal();
    EXPECT_EQ(second, "GOOD.JPG created");
    EXPECT_EQ(second, first);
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
    EXPECT_EQ(app.mainWindow->openDialog->FileName(), dir_ / (namesIgnoreCase ? "SigmaDP2.X3F" : "SigmaDP2.x3f"));
}

TEST_F(WindowTest, TheWindowLivesWhileAnOperationWaitsOnTheDisk)
{
    WriteFile(dir_ / "GOOD.X3F", SmallCameraFile(true));
    GatedFileSystem stalled(RealFileSystem());
    app.system.fileSystem = NotOwned(stalled);
    Choose(dir_ / "GOOD.X3F");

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

TEST_F(WindowTest, ClosingWhileAnOperationRunsAsksAndStoppingLeavesNothingBehind)
{
    WriteFile(dir_ / "GOOD.X3F", SmallCameraFile(true));
    GatedFileSystem stalled(RealFileSystem());
    app.system.fileSystem = NotOwned(stalled);
    Choose(dir_ / "GOOD.X3F");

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

TEST_F(WindowTest, AnExceptionInAHandlerIsShownAndTheProgramGoesOn)
{
    std::string shown;
    std::string title;
    ModalDriver driver;
    driver.Expect("Tamberlin", [&](ModalDriver::ModalWindow& box) {
        title = box.Name();
        shown = box.Text();
        box.Answer(ModalResult::OK);
    });
    app.mainWindow->exitItem->OnClick = [] { throw std::runtime_error("the disk went away"); };
    app.mainWindow->exitItem->Click();
    EXPECT_EQ(driver.Problems(), "");
    EXPECT_EQ(title, "Tamberlin");
    EXPECT_EQ(shown, "the disk went away.");
    EXPECT_TRUE(app.mainWindow->Showing());
}

TEST_F(WindowTest, ExitClosesTheMainWindow)
{
    ModalDriver driver;
    Run(app.mainWindow->exitItem, driver);
    EXPECT_FALSE(app.mainWindow->Showing());
}

TEST_F(WindowTest, AResultTooWideForItsLineIsReadWhole)
{
    struct Case {
        std::string text;
        bool wider;
        bool shortened;
        bool taller;
    };
    const Case cases[] = {
        {"GOOD.JPG created", false, false, false},
        {"file name with spaces \xC3\xBC and more words_restored.X3F created", true, false, false},
        {std::string(400, 'w') + "_restored.X3F created", true, true, false},
        {"3 Jpeg files created\n2 could not be written", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        app.resultDialog->SetResultText(c.text);
        ModalDriver driver;
        ui::Size client;
        Rect line;
        std::string shown;
        std::string hint;
        driver.Expect("SuccessBox", [&](ModalDriver::ModalWindow& window) {
            client = app.resultDialog->ClientSize();
            line = app.resultDialog->resultText->Bounds();
            shown = app.resultDialog->resultText->Shown();
            hint = app.resultDialog->resultText->Hint();
            window.Answer(ModalResult::OK);
        });
        app.resultDialog->ShowModal();
        EXPECT_EQ(client.width > 298, c.wider);
        EXPECT_EQ(client.height > 106, c.taller);
        EXPECT_EQ(app.resultDialog->resultText->Caption(), c.text); // the result text itself stays whole
        if (c.shortened) {
            EXPECT_NE(shown, c.text);
            EXPECT_EQ(shown.substr(0, 5), c.text.substr(0, 5));
            EXPECT_EQ(shown.substr(shown.size() - 7), "created");
            EXPECT_EQ(hint, c.text);
            EXPECT_LE(client.width, app.resultDialog->WorkArea().width);
        } else {
            EXPECT_EQ(shown, c.text);
            EXPECT_LE(ui::TextWidth(app.resultDialog->resultText->GetFont(), c.text.substr(0, c.text.find('\n'))),
                      line.width);
        }
        if (!c.wider && !c.taller) {
            EXPECT_EQ(client, (ui::Size{298, 106}));
            EXPECT_EQ(line, (Rect{24, 24, 249, 20}));
            EXPECT_EQ(app.resultDialog->okButton->Bounds(), (Rect{104, 64, 75, 25}));
        }
    }
}

TEST_F(WindowTest, EscLeavesEachDialogAsItsOwnWayOutDoes)
{
    // A Cancel button, else the close box, else a lone OK; from the window
    // itself or from a list in it, which passes Escape on.
    struct Case {
        const char* name;
        ui::Form* form;
        ui::Control* focus;
        ModalResult result;
    };
    app.rescueSummary->SetResult({RescuedFile{0, "rescued-0001.X3F"}}, {}, dir_.Path());
    const Case cases[] = {
        {"the failure dialog's Cancel", app.failureDialog, app.failureDialog, ModalResult::Cancel},
        {"the result dialog's lone OK", app.resultDialog, app.resultDialog, ModalResult::OK},
        {"the rescue summary's close box", app.rescueSummary, app.rescueSummary->fileList, ModalResult::Cancel},
        {"the batch window's close box, from its files", app.batchWindow, app.batchWindow->fileList,
         ModalResult::Cancel},
        {"the batch window's close box, from its folders", app.batchWindow, app.batchWindow->folderList,
         ModalResult::Cancel},
        {"the batch window's close box, from its drives", app.batchWindow, app.batchWindow->driveBox,
         ModalResult::Cancel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModalDriver driver;
        driver.Expect(c.form->Name(), [&](ModalDriver::ModalWindow& window) {
            if (c.form == app.batchWindow) {
                WaitForLists();
            }
            ui::testing::PressKey(*c.focus, ui::testing::Key::Escape);
            if (c.form->Showing()) {
                window.Answer(ModalResult::None); // Escape did nothing
            }
        });
        EXPECT_EQ(c.form->ShowModal(), c.result);
        EXPECT_EQ(driver.Problems(), "");
    }
    // The main window stays: Escape never ends the program.
    ui::testing::PressKey(*app.mainWindow, ui::testing::Key::Escape);
    EXPECT_TRUE(app.mainWindow->Showing());
}

TEST_F(WindowTest, AQuestionTakesEnterAsItsDefaultAnswerAndEscapeAsNo)
{
    struct Case {
        ui::Answer byDefault;
        ui::testing::Key key;
        bool yes;
    };
    const Case cases[] = {
        {ui::Answer::Yes, ui::testing::Key::Enter, true},
        {ui::Answer::No, ui::testing::Key::Enter, false},
        {ui::Answer::Yes, ui::testing::Key::Escape, false},
        {ui::Answer::No, ui::testing::Key::Escape, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.byDefault == ui::Answer::Yes ? "Yes" : "No") + " by default, " +
                     (c.key == ui::testing::Key::Enter ? "Enter" : "Escape"));
        ModalResult seen = ModalResult::None;
        ModalDriver driver;
        driver.Expect("Tamberlin", [&](ModalDriver::ModalWindow& box) {
            seen = box.DefaultAnswer();
            box.PressKey(c.key);
        });
        EXPECT_EQ(ui::AskYesNo("NAME.JPG already exists. Replace it?", c.byDefault), c.yes);
        EXPECT_EQ(seen, c.byDefault == ui::Answer::Yes ? ModalResult::OK : ModalResult::Cancel);
        EXPECT_EQ(driver.Problems(), "");
    }
}
