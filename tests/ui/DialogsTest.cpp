// The dialogs as dialogs: the result dialog with a long text, Escape and
// Enter in each, an exception shown, and Exit.
#include <algorithm>
#include <stdexcept>

#include "ui/toolkit/Application.h"
#include "WindowTest.h"

using namespace tamberlin;
using namespace tamberlin::test;
using ui::Font;
using ui::ModalResult;
using ui::Rect;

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
    // Wider up to a reader's width, never the screen's: then broken at
    // its spaces, and a word longer still shortened in its middle.
    constexpr int kWidest = 298 + 480 - 249;
    std::string manyWords;
    for (int i = 0; i < 8; ++i) {
        manyWords += "a name of many words ";
    }
    struct Case {
        std::string text;
        bool wider;
        bool shortened;
        bool taller;
    };
    const Case cases[] = {
        {"GOOD.JPG created", false, false, false},
        {"file name with spaces \xC3\xBC and more words_restored.X3F created", true, false, false},
        {manyWords + "_restored.X3F created", true, false, true},
        {std::string(400, 'w') + "_restored.X3F created", true, true, true},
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
        EXPECT_LE(client.width, kWidest);
        EXPECT_EQ(client.height > 106, c.taller);
        EXPECT_EQ(app.resultDialog->resultText->Caption(), c.text); // the result text itself stays whole
        if (c.shortened) {
            EXPECT_NE(shown, c.text);
            EXPECT_EQ(shown.substr(0, 5), c.text.substr(0, 5));
            EXPECT_EQ(shown.substr(shown.size() - 7), "created");
            EXPECT_EQ(hint, c.text);
        } else {
            // Every word shown, on lines that fit.
            std::string joined = shown;
            std::replace(joined.begin(), joined.end(), '\n', ' ');
            std::string words = c.text;
            std::replace(words.begin(), words.end(), '\n', ' ');
            EXPECT_EQ(joined, words);
            for (size_t start = 0; start <= shown.size();) {
                const size_t end = std::min(shown.find('\n', start), shown.size());
                EXPECT_LE(ui::TextWidth(app.resultDialog->resultText->GetFont(), shown.substr(start, end - start)),
                          line.width);
                start = end + 1;
            }
        }
        if (!c.wider && !c.taller) {
            EXPECT_EQ(client, (ui::Size{298, 106}));
            EXPECT_EQ(line, (Rect{24, 24, 249, 20}));
            EXPECT_EQ(app.resultDialog->okButton->Bounds(), (Rect{104, 64, 75, 25}));
        }
    }
}

TEST_F(WindowTest, EachResultStandsOverTheMainWindowWhateverCameBefore)
{
    // A dialog once grown wide and then narrow again stays centred over
    // the main window, not where its wide self began.
    const auto centre = [](Rect r) { return std::pair{r.left + r.width / 2, r.top + r.height / 2}; };
    for (const std::string& text :
         {std::string(300, 'w') + "_restored.X3F created", std::string("GOOD_restored.X3F created")}) {
        SCOPED_TRACE(text.substr(0, 20));
        app.resultDialog->SetResultText(text);
        Rect shown;
        ModalDriver driver;
        driver.Expect("SuccessBox", [&](ModalDriver::ModalWindow& window) {
            shown = app.resultDialog->ScreenBounds();
            window.Answer(ModalResult::OK);
        });
        app.resultDialog->ShowModal();
        const auto [x, y] = centre(app.mainWindow->ScreenBounds());
        EXPECT_NEAR(centre(shown).first, x, 2);
        EXPECT_NEAR(centre(shown).second, y, 2);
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

TEST_F(WindowTest, TheRescueSummaryOpensAtItsFirstRowAndEnterThereIsOk)
{
    std::vector<std::string> opened;
    ui::testing::SetFolderOpener([&opened](const std::string&, const std::string& selected) {
        opened.push_back(selected);
        return true;
    });
    app.rescueSummary->SetResult({RescuedFile{0, "rescued-0001.X3F"}, RescuedFile{1, "rescued-0002.X3F"}}, {},
                                 dir_.Path());
    int first = -1;
    ModalDriver driver;
    driver.Expect("RescueSummary", [&](ModalDriver::ModalWindow&) {
        first = app.rescueSummary->fileList->ItemIndex();
        // A double-click shows the file in its folder; Enter, in the list
        // as anywhere, is the default button's.
        app.rescueSummary->fileList->Activate(1);
        app.rescueSummary->fileList->SetFocus();
        ui::testing::PressKey(*app.rescueSummary->fileList, ui::testing::Key::Enter);
    });
    EXPECT_EQ(app.rescueSummary->ShowModal(), ModalResult::OK);
    EXPECT_EQ(driver.Problems(), "");
    EXPECT_EQ(first, 0);
    EXPECT_EQ(opened, std::vector<std::string>{JoinPath(dir_.Path(), "rescued-0002.X3F")});
}

TEST_F(WindowTest, WithNoFileManagerTheSummaryKeepsItsCountAndSaysWhereTheFilesAre)
{
    ui::testing::SetFolderOpener([](const std::string&, const std::string&) { return false; });
    RescueTotals totals;
    totals.written[RescueKind::Whole] = 1;
    app.rescueSummary->SetResult({RescuedFile{0, "rescued-0001.X3F"}}, totals, dir_.Path());
    app.rescueSummary->OpenButtonClick();
    const std::string shown = app.rescueSummary->summaryText->Caption();
    EXPECT_EQ(shown.substr(0, shown.find('\n')), "1 file rescued.");
    EXPECT_NE(shown.find("No file manager could be started"), std::string::npos) << shown;
}
