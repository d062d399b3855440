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
