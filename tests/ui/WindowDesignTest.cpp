// The windows as they were designed: where each control stands, the
// windows' sizes, captions and frames, and the menu with its letters.
#include "WindowTest.h"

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
    // its frame; the failure dialog, a dialog too, only its close box; the
    // batch window, a dialog of the main window, is resized and closed.
    EXPECT_EQ(app.resultDialog->ClientSize(), (ui::Size{298, 106}));
    EXPECT_EQ(app.resultDialog->Frame(), ui::kDialogFrame);
    EXPECT_EQ(app.failureDialog->Frame(), ui::kClosableDialogFrame);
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
    // An item that opens a dialog says so by its ellipsis.
    EXPECT_EQ(seen, (std::vector<std::string>{"File:", "Restore\u2026", "Extract Jpeg\u2026", "Rescue Card\u2026", "-",
                                              "Exit", "Directory:", "Extract Jpegs\u2026", "Acquire:",
                                              "Camera info\u2026", "Help:", "Documentation",
                                              "About Tamberlin\u2026"}));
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

TEST_F(WindowTest, TheEmptyWindowSaysWhereToStartAndHelpSaysWhatTamberlinIs)
{
    EXPECT_TRUE(app.mainWindow->startText->Showing());
    EXPECT_NE(app.mainWindow->startText->Caption().find("File > Restore"), std::string::npos);
    // The progress panel takes its place while work runs.
    app.mainWindow->ShowProgressPanel();
    EXPECT_FALSE(app.mainWindow->startText->Showing());
    app.mainWindow->HideProgressPanel();
    EXPECT_TRUE(app.mainWindow->startText->Showing());

    std::vector<std::string> opened;
    ui::testing::SetAddressOpener([&opened](const std::string& address) {
        opened.push_back(address);
        return true;
    });
    std::string name;
    std::string licence;
    ModalDriver driver;
    driver.Expect("AboutBox", [&](ModalDriver::ModalWindow& window) {
        name = app.aboutBox->nameText->Caption();
        licence = app.aboutBox->licenceText->Caption();
        app.aboutBox->documentationButton->Click();
        window.Answer(ui::ModalResult::OK);
    });
    Run(app.mainWindow->aboutItem, driver);
    Run(app.mainWindow->documentationItem, driver);
    EXPECT_EQ(name.rfind("Tamberlin ", 0), 0u);
    EXPECT_NE(name.find_first_of("0123456789"), std::string::npos) << name;
    EXPECT_NE(licence.find("MIT"), std::string::npos);
    EXPECT_EQ(opened, (std::vector<std::string>{kDocumentationAddress, kDocumentationAddress}));
    EXPECT_EQ(std::string(kDocumentationAddress).rfind("https://", 0), 0u);
}

TEST_F(WindowTest, TheFailureDialogStaysADialogAndTheProgressPanelCentred)
{
    app.failureDialog->Show();
    const ui::Size dialog{512, 225};
    ASSERT_TRUE(ui::testing::WaitFor([&] { return app.failureDialog->OuterSize() == dialog; }, 2000));
    ui::testing::Maximize(*app.failureDialog);
    EXPECT_TRUE(ui::testing::WaitFor([&] { return app.failureDialog->OuterSize() == dialog; }, 2000))
        << app.failureDialog->OuterSize().width;
    app.failureDialog->Hide();

    // The main window maximised: the panel moves by half of what it gained.
    const ui::Size designed = app.mainWindow->OuterSize();
    ui::testing::Maximize(*app.mainWindow);
    ASSERT_TRUE(ui::testing::WaitFor([&] { return app.mainWindow->OuterSize().width > designed.width; }, 2000));
    ui::testing::ProcessEvents();
    const ui::Size grown = app.mainWindow->OuterSize();
    const Rect panel = app.mainWindow->progressPanel->Bounds();
    EXPECT_NEAR(panel.left, 56 + (grown.width - designed.width) / 2, 1);
    EXPECT_NEAR(panel.top, 32 + (grown.height - designed.height) / 2, 1);
    EXPECT_EQ(panel.width, 417);
}

TEST_F(WindowTest, TheBatchWindowMaximisedGivesItsListsAndPreviewTheRoomAndKeepsItsButtonsBelow)
{
    ModalDriver driver;
    driver.Expect("ExDirForm", [&](ModalDriver::ModalWindow&) {
        WaitForLists();
        TExDirForm& window = *app.batchWindow;
        const Rect files = window.fileList->Bounds();
        const Rect pane = window.previewPane->Bounds();
        // Dragged larger (maximised, it would be, but a test's screen may
        // be no larger than the window's designed size).
        ui::testing::Grow(window, {300, 200});
        ASSERT_TRUE(ui::testing::WaitFor([&] { return window.OuterSize().width > 881; }, 2000));
        ui::testing::ProcessEvents();
        const ui::Size client = window.ClientSize();
        EXPECT_GT(window.fileList->Bounds().height, files.height);
        EXPECT_GT(window.previewPane->Bounds().width, pane.width);
        EXPECT_GT(window.previewPane->Bounds().height, pane.height);
        // Side by side as designed, the preview's right edge as far from
        // the window's as it was, and the buttons below the lists.
        const Rect grown = window.previewPane->Bounds();
        EXPECT_LE(window.folderList->Bounds().left + window.folderList->Bounds().width, window.fileList->Bounds().left);
        EXPECT_LE(window.fileList->Bounds().left + window.fileList->Bounds().width, grown.left);
        EXPECT_LE(grown.left + grown.width, client.width);
        for (ui::Control* button : std::initializer_list<ui::Control*>{window.extractFileButton,
                                                                       window.extractDirectoryButton}) {
            const Rect b = button->Bounds();
            EXPECT_EQ(b.top - (window.fileList->Bounds().top + window.fileList->Bounds().height), 280 - 249);
            EXPECT_LE(b.top + b.height, client.height);
        }
        ui::testing::PressCloseBox(window);
    });
    app.batchWindow->ShowModal();
    EXPECT_EQ(driver.Problems(), "");
}

TEST_F(WindowTest, TheRescueSummaryMaximisedGivesItsListTheRoomAndKeepsItsButtonsInTheCorners)
{
    app.rescueSummary->SetResult({RescuedFile{0, "rescued-0001.X3F"}}, {}, dir_.Path());
    ModalDriver driver;
    driver.Expect("RescueSummary", [&](ModalDriver::ModalWindow& window) {
        TRescueSummary& summary = *app.rescueSummary;
        ui::testing::Maximize(summary);
        ASSERT_TRUE(ui::testing::WaitFor([&] { return summary.ClientSize().width > 700; }, 2000));
        ui::testing::ProcessEvents();
        const ui::Size client = summary.ClientSize();
        // The margins as designed, around a list that took what was gained.
        EXPECT_EQ(summary.fileList->Bounds(), (Rect{12, 52, client.width - 24, client.height - 110}));
        EXPECT_EQ(summary.okButton->Bounds(), (Rect{client.width - 97, client.height - 42, 85, 27}));
        EXPECT_EQ(summary.openFolderButton->Bounds(), (Rect{12, client.height - 42, 110, 27}));
        window.Answer(ModalResult::OK);
    });
    app.rescueSummary->ShowModal();
    EXPECT_EQ(driver.Problems(), "");
}

TEST_F(WindowTest, TheRescueWindowMaximisedGivesTheCardListTheRoom)
{
    ModalDriver driver;
    driver.Expect("RescueForm", [&](ModalDriver::ModalWindow& window) {
        TRescueForm& form = *app.rescueWindow;
        const ui::Size designed = form.ClientSize();
        ui::testing::Maximize(form);
        ASSERT_TRUE(ui::testing::WaitFor([&] { return form.ClientSize().width > designed.width; }, 2000));
        ui::testing::ProcessEvents();
        const ui::Size client = form.ClientSize();
        const int wider = client.width - designed.width;
        const int taller = client.height - designed.height;
        EXPECT_EQ(form.cardList->Bounds(), (Rect{12, 30, 496 + wider, 140 + taller}));
        EXPECT_EQ(form.rescueButton->Bounds(), (Rect{332 + wider, 382 + taller, 85, 27}));
        EXPECT_EQ(form.folderButton->Bounds(), (Rect{412 + wider, 234 + taller, 96, 25}));
        window.Answer(ModalResult::Cancel);
    });
    app.rescueWindow->ShowModal();
    EXPECT_EQ(driver.Problems(), "");
}
