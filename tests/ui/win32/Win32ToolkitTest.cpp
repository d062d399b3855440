// The Win32 backend as a user meets it, through the program's own windows:
// their designed sizes and frames, modal runs over a disabled owner,
// message boxes the tests can answer, keys, lists, the drive list, timers,
// and pictures of windows, checked against what Windows itself holds
// (styles, handles, the list box's selection).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "ModalDriver.h"
#include "core/Drives.h"
#include "support/TempDir.h"
#include "ui/ExDirForm.h"
#include "ui/FailBox.h"
#include "ui/Form1.h"
#include "ui/StartUp.h"
#include "ui/SuccessBox.h"
#include "ui/toolkit/Application.h"
#include "ui/toolkit/Background.h"
#include "ui/toolkit/ListView.h"
#include "ui/toolkit/PathNames.h"
#include "ui/toolkit/Testing.h"
#include "ui/toolkit/win32/Win32Backend.h"

using namespace tamberlin;
using namespace tamberlin::test;
using ui::ModalResult;
using ui::testing::Key;

namespace {

// The native window handle behind a toolkit control, so the tests can check what Windows itself
// holds.
HWND Handle(const ui::Control& control) { return control.Native()->hwnd; }

// Reads the window's style bits straight from Windows rather than from the toolkit.
LONG_PTR Style(const ui::Control& window) { return GetWindowLongPtrW(Handle(window), GWL_STYLE); }

// LB_GETCURSEL gives the list box's own selected index, or LB_ERR (-1) when nothing is selected.
int Selected(const ui::Control& list) { return static_cast<int>(SendMessageW(Handle(list), LB_GETCURSEL, 0, 0)); }

void MakeFolder(const std::string& path) { std::filesystem::create_directory(ui::ToPath(path)); }

// Drives as given, the system's folders, and a start folder.
class CardFolders : public ui::FolderSource {
public:
    CardFolders(std::string start, std::vector<ui::DriveInfo> drives)
        : start_(std::move(start)), drives_(std::move(drives))
    {
    }
    std::vector<ui::DriveInfo> Drives() override { return drives_; }
    ui::FolderNames Subfolders(const std::string& folder) override
    {
        // A fresh system source is asked on each call, so the subfolders are the ones really on
        // disk under the card folder.
        return ui::SystemFolderSource().Subfolders(folder);
    }
    std::string StartFolder() override { return start_; }

private:
    std::string start_;
    std::vector<ui::DriveInfo> drives_;
};

class Win32Test : public ::testing::Test {
protected:
    // The card holds two X3F files, with upper- and lowercase extensions, one text file and two
    // folders. The file-list test expects exactly two names from this.
    void SetUp() override
    {
        for (const char* name : {"IMG_0001.X3F", "IMG_0002.x3f", "notes.txt"}) {
            WriteFile(card_ / name, {1});
        }
        MakeFolder(card_ / "DCIM");
        MakeFolder(card_ / "MISC");
        // The source has to be in place before CreateForms, so the forms read the card's drive and
        // folders from the start.
        ui::UseFolderSource(&folders_);
        // The CAMF path points into an empty private folder, and no file is written there.
        app_ = {.camfFile = data_ / "X3F.CMF"};
        CreateForms(app_);
        app_.mainWindow->Show();
        // Lets the main window's show and first paint go through before each test runs.
        ui::testing::ProcessEvents();
    }

    void TearDown() override
    {
        delete app_.mainWindow; // and the windows it owns
        // Clearing the state leaves no pointers to the windows just deleted.
        app_ = {};
        // Cleared only after the forms are gone, while folders_ is still alive.
        ui::UseFolderSource(nullptr);
    }

    // Shows the batch window modally on the card; act runs while it is up
    // and should close it.
    void Browse(const std::function<void()>& act)
    {
        // The batch window's handler first waits up to 5 s for the file list to finish reading. If
        // that fails, the ASSERT leaves only the lambda, so act is skipped.
        ModalDriver driver;
        driver.Expect("ExDirForm", [&](ModalDriver::ModalWindow&) {
            ASSERT_TRUE(ui::testing::WaitFor([&] { return !Batch().fileList->Reading(); }, 5000));
            act();
        });
        // ShowModal blocks until the window closes, so act must close it or the run does not end.
        Batch().ShowModal();
        EXPECT_EQ(driver.Problems(), "");
    }

    TExDirForm& Batch() { return *app_.batchWindow; }

    TempDir card_;
    TempDir data_;
    // Built from card_.Path(), which relies on card_ being declared before folders_. Reordering
    // these members would read an unbuilt TempDir.
    CardFolders folders_{card_.Path(), {{card_.Path(), "EOS_DIGITAL (E:)", true}}};
    AppState app_;
};

} // namespace

TEST_F(Win32Test, WindowsHaveTheirDesignedSizesFramesAndOwner)
{
    const std::pair<ui::Window*, ui::Size> outer[] = {
        {app_.mainWindow, {543, 311}}, {app_.batchWindow, {609 + 272, 382}}, {app_.failureDialog, {512, 225}}};
    for (const auto& [window, size] : outer) {
        window->Show();
        // The outer size is polled for up to 2 s rather than read once after Show.
        EXPECT_TRUE(ui::testing::WaitFor([&] { return window->OuterSize() == size; }, 2000)) << window->Name();
    }
    // The result dialog is checked by its client area rather than by its outer size.
    EXPECT_EQ(app_.resultDialog->ClientSize(), (ui::Size{298, 106}));

    // Centred on the screen when first shown.
    RECT place;
    GetWindowRect(Handle(*app_.failureDialog), &place);
    const ui::Size area = app_.failureDialog->WorkArea();
    // For example, a work area 1920 wide puts the 512-wide dialog's left edge at 704, with 2
    // pixels of slack.
    EXPECT_NEAR(place.left, (area.width - 512) / 2, 2);

    struct Frame {
        ui::Window* window;
        LONG_PTR present;
        LONG_PTR absent;
    };
    // Each entry lists style bits that must be set and bits that must be clear. The result dialog
    // has a caption but no system menu. The failure dialog has a system menu but no sizing frame.
    // The batch window can be resized and maximized but not minimized.
    const Frame frames[] = {
        {app_.resultDialog, WS_CAPTION, WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX},
        {app_.failureDialog, WS_CAPTION | WS_SYSMENU, WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX},
        {app_.batchWindow, WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MAXIMIZEBOX, WS_MINIMIZEBOX},
    };
    for (const Frame& frame : frames) {
        SCOPED_TRACE(frame.window->Name());
        EXPECT_EQ(Style(*frame.window) & frame.present, frame.present);
        EXPECT_EQ(Style(*frame.window) & frame.absent, 0);
        // Owned by the main window: above it, and no taskbar button of its own.
        EXPECT_EQ(GetWindow(Handle(*frame.window), GW_OWNER), Handle(*app_.mainWindow));
        EXPECT_EQ(GetWindowLongPtrW(Handle(*frame.window), GWL_EXSTYLE) & WS_EX_APPWINDOW, 0);
    }
    // The OK button is the default one.
    EXPECT_EQ(Style(*app_.resultDialog->okButton) & BS_DEFPUSHBUTTON, BS_DEFPUSHBUTTON);
}

TEST_F(Win32Test, ADialogRunsModallyOverItsDisabledOwner)
{
    // These are captured inside the run and checked after it, because the owner is enabled again
    // once the run ends.
    bool ownerEnabled = true;
    bool shown = false;
    ModalDriver driver;
    driver.Expect("SuccessBox", [&](ModalDriver::ModalWindow& window) {
        ownerEnabled = IsWindowEnabled(Handle(*app_.mainWindow)) != FALSE;
        shown = app_.resultDialog->Showing();
        EXPECT_EQ(ui::testing::ActiveModal(), &window);
        ui::testing::PressKey(*app_.resultDialog, Key::Enter);
        // Gone at once; the run ends when this returns.
        EXPECT_FALSE(app_.resultDialog->Showing());
        EXPECT_EQ(ui::testing::ActiveModal(), nullptr);
    });
    // Enter presses the default OK button, so the run returns OK.
    EXPECT_EQ(app_.resultDialog->ShowModal(), ModalResult::OK);
    EXPECT_EQ(driver.Problems(), "");
    EXPECT_FALSE(ownerEnabled);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(IsWindowEnabled(Handle(*app_.mainWindow)));
    EXPECT_FALSE(app_.resultDialog->Showing());
}

TEST_F(Win32Test, KeysAndTheCloseBoxGoThroughTheForm)
{
    struct Case {
        const char* name;
        std::function<ui::Form*()> form;
        std::function<void(ui::Form&)> act;
        bool closes;
        ModalResult result;
    };
    const Case cases[] = {
        {"Esc cancels the failure dialog", [&] { return app_.failureDialog; },
         [](ui::Form& form) { ui::testing::PressKey(form, Key::Escape); }, true, ModalResult::Cancel},
        {"Esc in the result dialog is its lone OK", [&] { return app_.resultDialog; },
         [](ui::Form& form) { ui::testing::PressKey(form, Key::Escape); }, true, ModalResult::OK},
        {"Esc in the batch window is its close box", [&] { return app_.batchWindow; },
         [](ui::Form& form) { ui::testing::PressKey(form, Key::Escape); }, true, ModalResult::Cancel},
        {"Enter on a focused Cancel button presses it", [&] { return app_.failureDialog; },
         [](ui::Form& form) { ui::testing::PressKey(*static_cast<TFailBox&>(form).cancelButton, Key::Enter); }, true,
         ModalResult::Cancel},
        {"the close box cancels", [&] { return app_.failureDialog; },
         [](ui::Form& form) { ui::testing::PressCloseBox(form); }, true, ModalResult::Cancel},
    };
    // Each case shows its form modally and runs its action inside the run.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui::Form& form = *c.form();
        bool closed = false;
        ModalDriver driver;
        driver.Expect(form.Name(), [&](ModalDriver::ModalWindow& window) {
            c.act(form);
            ui::testing::ProcessEvents();
            closed = ui::testing::ActiveModal() == nullptr;
            // If the action did not close the form, answering OK ends the run anyway, so the loop
            // cannot hang. The result is then expected to be OK.
            if (!closed) {
                window.Answer(ModalResult::OK);
            }
        });
        const ModalResult result = form.ShowModal();
        EXPECT_EQ(driver.Problems(), "");
        EXPECT_EQ(closed, c.closes);
        EXPECT_EQ(result, c.closes ? c.result : ModalResult::OK);
    }
}

TEST_F(Win32Test, MessageBoxesAreReportedAndAnswered)
{
    std::string title;
    std::string text;
    ModalDriver driver;
    // Expectations are met in order, one per box titled "Tamberlin": one for the exception, then
    // one for each of the four questions.
    driver.Expect("Tamberlin", [&](ModalDriver::ModalWindow& box) {
        title = box.Name();
        text = box.Text();
        // A message box is no toolkit form, so AsForm gives null.
        EXPECT_EQ(box.AsForm(), nullptr);
        box.Answer(ModalResult::OK);
    });
    // Pressing OK answers the first question yes, and Cancel answers the second no.
    driver.Expect("Tamberlin", ModalDriver::Press(ModalResult::OK));
    driver.Expect("Tamberlin", ModalDriver::Press(ModalResult::Cancel));
    // The default button as Windows holds it, and Enter on it.
    const auto expectDefault = [](int button, int other) {
        return [button, other](ModalDriver::ModalWindow& box) {
            const HWND hwnd = GetActiveWindow();
            EXPECT_EQ(GetWindowLongPtrW(GetDlgItem(hwnd, button), GWL_STYLE) & BS_DEFPUSHBUTTON, BS_DEFPUSHBUTTON);
            EXPECT_EQ(GetWindowLongPtrW(GetDlgItem(hwnd, other), GWL_STYLE) & BS_DEFPUSHBUTTON, 0);
            box.PressKey(Key::Enter);
        };
    };
    // With Yes as the default, Enter gives true. With the default set to No in the last call,
    // Enter gives false.
    driver.Expect("Tamberlin", expectDefault(IDYES, IDNO));
    driver.Expect("Tamberlin", expectDefault(IDNO, IDYES));
    ui::ShowException("the disk went away");
    EXPECT_EQ(title, "Tamberlin");
    // The shown text gains a closing full stop.
    EXPECT_EQ(text, "the disk went away.");
    EXPECT_TRUE(ui::AskYesNo("Stop?"));
    EXPECT_FALSE(ui::AskYesNo("Stop?"));
    EXPECT_TRUE(ui::AskYesNo("Stop?"));
    EXPECT_FALSE(ui::AskYesNo("NAME.JPG already exists. Replace it?", ui::Answer::No));
    EXPECT_EQ(driver.Problems(), "");
}

TEST_F(Win32Test, MenusShowTheirMnemonicsToWindows)
{
    // A doubled ampersand stands for one literal "&", and "&P" marks the mnemonic.
    ui::MenuItem* both = app_.mainWindow->fileMenu->Add("Both", "Copy && &Paste");
    const auto text = [](HMENU menu, UINT position) {
        wchar_t buffer[64] = {};
        GetMenuStringW(menu, position, buffer, 64, MF_BYPOSITION);
        return std::wstring(buffer);
    };
    const HMENU bar = GetMenu(Handle(*app_.mainWindow));
    EXPECT_EQ(text(bar, 0), L"&File");
    EXPECT_EQ(text(bar, 1), L"&Directory");
    EXPECT_EQ(text(bar, 2), L"&Acquire");
    EXPECT_EQ(text(bar, 3), L"&Help");
    const HMENU file = GetSubMenu(bar, 0);
    EXPECT_EQ(text(file, 0), L"&Restore\x2026");
    EXPECT_EQ(text(file, 1), L"&Extract Jpeg\x2026");
    EXPECT_EQ(text(file, 2), L"Rescue &Card\x2026");
    EXPECT_EQ(text(file, 4), L"E&xit");
    // Windows receives the caption as given, with its markers.
    EXPECT_EQ(text(file, 5), L"Copy && &Paste");
    // The toolkit's own caption drops the single marker and halves the doubled one.
    EXPECT_EQ(both->Caption(), "Copy & Paste");
    EXPECT_EQ(app_.mainWindow->fileMenu->Caption(), "File");

    // Alt and the letter, through Windows' own menu loop.
    bool restored = false;
    app_.mainWindow->restoreItem->OnClick = [&] { restored = true; };
    // The letters go through Windows' own menu loop. The returned menu is compared with fileMenu,
    // and the Restore item's click handler must have run.
    EXPECT_EQ(ui::testing::PressMnemonics(*app_.mainWindow, 'f', "r"), app_.mainWindow->fileMenu);
    EXPECT_TRUE(restored);
}

TEST_F(Win32Test, AHandlerThatThrowsFromAClickIsShownAndTheWindowGoesOn)
{
    // The handler throws on each click of this button.
    Batch().extractDirectoryButton->OnClick = [] { throw std::runtime_error("card removed"); };
    std::string shown;
    ModalDriver driver;
    driver.Expect("ExDirForm", [&](ModalDriver::ModalWindow&) {
        // The button as the mouse presses it, once the folder is read: through
        // the system's control.
        ASSERT_TRUE(ui::testing::WaitFor([&] { return Batch().extractDirectoryButton->Enabled(); }, 5000));
        // BM_CLICK is sent synchronously. The thrown error's message box therefore comes up inside
        // this call, and the second expectation is met before the batch window's handler goes on.
        SendMessageW(Handle(*Batch().extractDirectoryButton), BM_CLICK, 0, 0);
        EXPECT_TRUE(Batch().Showing());
        ui::testing::PressCloseBox(Batch());
    });
    driver.Expect("Tamberlin", [&](ModalDriver::ModalWindow& box) {
        shown = box.Text();
        box.Answer(ModalResult::OK);
    });
    Batch().ShowModal();
    EXPECT_EQ(driver.Problems(), "");
    // The error's message gains a closing full stop, as ShowException's text does.
    EXPECT_EQ(shown, "card removed.");
}

TEST_F(Win32Test, TheListsAnswerTheKeyboard)
{
    Browse([&] {
        ui::FileListBox& files = *Batch().fileList;
        // Only the two X3F files are listed: notes.txt does not appear, and the lowercase
        // extension does.
        ASSERT_EQ(files.Count(), 2);
        // The first Down selects the first name, as the user sees it.
        ui::testing::PressKey(files, Key::Down);
        EXPECT_EQ(files.ItemIndex(), 0);
        EXPECT_EQ(Selected(files), 0);
        // The batch window's caption follows the selected file as a full path on the card.
        EXPECT_EQ(Batch().Caption(), card_ / "IMG_0001.X3F");
        ui::testing::PressKey(files, Key::Down);
        EXPECT_EQ(files.ItemIndex(), 1);
        // Enter extracts the name's preview and leaves the window up.
        ui::testing::PressKey(files, Key::Enter);
        EXPECT_EQ(Batch().Caption(), card_ / "IMG_0002.x3f");
        // Enter on the second file changes the extract button's caption as checked here.
        EXPECT_EQ(Batch().extractFileButton->Caption(), "Zero Length File");
        EXPECT_TRUE(Batch().Showing());

        // Typed letters find a folder, in any case; Enter opens it.
        ui::testing::TypeText(*Batch().folderList, "mi");
        ui::testing::PressKey(*Batch().folderList, Key::Enter);
        EXPECT_EQ(Batch().folderList->Directory(), card_ / "MISC");
        // Esc in a list is the window's close box: it has no Cancel button.
        ui::testing::PressKey(files, Key::Escape);
        EXPECT_FALSE(Batch().Showing());
    });
}

TEST_F(Win32Test, LongNamesAreShortenedInTheMiddleAndWholeInTheirHint)
{
    const std::string first = "SDIM_holiday_in_the_mountains_with_friends_0001.X3F";
    const std::string second = "SDIM_holiday_in_the_mountains_with_friends_0002.X3F";
    WriteFile(card_ / first, {1});
    WriteFile(card_ / second, {1});
    Browse([&] {
        ui::FileListBox& files = *Batch().fileList;
        // Finds a name's row in the file list, or gives -1 when the name is not listed.
        const auto index = [&](const std::string& name) {
            for (int i = 0; i < files.Count(); ++i) {
                if (files.Name(i) == name) {
                    return i;
                }
            }
            return -1;
        };
        const std::string a = ui::testing::ShownLine(files, index(first));
        const std::string b = ui::testing::ShownLine(files, index(second));
        // Both names share a long prefix. Shortening in the middle keeps "SDIM" at the start and
        // the last eight characters, "0001.X3F", so the two lines still differ.
        EXPECT_NE(a, first);
        EXPECT_NE(a, b);
        EXPECT_NE(a.find("\xE2\x80\xA6"), std::string::npos); // the ellipsis
        EXPECT_EQ(a.substr(a.size() - 8), "0001.X3F");
        EXPECT_EQ(a.substr(0, 4), "SDIM");
        // The hint carries the whole name, while a short name is shown unchanged.
        EXPECT_EQ(ui::testing::LineHint(files, index(first)), first);
        EXPECT_EQ(ui::testing::ShownLine(files, index("IMG_0001.X3F")), "IMG_0001.X3F");
        ui::testing::PressCloseBox(Batch());
    });
}

TEST_F(Win32Test, ANoteAboutTheReadingCannotBeSelected)
{
    // A card that stopped answering: its folders never come.
    struct Stalled final : CardFolders {
        using CardFolders::CardFolders;
        // Blocks the reading thread until release is set. The predicate form of wait also guards
        // against spurious wakeups.
        ui::FolderNames Subfolders(const std::string&) override
        {
            std::unique_lock lock(mutex);
            released.wait(lock, [this] { return release; });
            return {};
        }
        std::mutex mutex;
        std::condition_variable released;
        bool release = false;
    };
    auto stalled = std::make_shared<Stalled>(card_.Path(), std::vector<ui::DriveInfo>{{card_.Path(), "E:", true}});
    ui::UseFolderSource(stalled.get());
    Browse([&] {
        ui::DirectoryListBox& folders = *Batch().folderList;
        ASSERT_TRUE(
            ui::testing::WaitFor([&] { return folders.Lines().back().kind == ui::ListLine::Kind::Notice; }, 2000));
        const int notice = static_cast<int>(folders.Lines().size()) - 1;
        EXPECT_EQ(ui::testing::ShownLine(folders, notice), ui::kReadingText);
        EXPECT_EQ(ui::testing::LineHint(folders, notice), "");
        ui::testing::PressKey(folders, Key::Down);
        // Down must not land on the notice line.
        EXPECT_NE(Selected(folders), notice);
        ui::testing::PressCloseBox(Batch());
    });
    {
        // The flag is set under the same mutex the waiting thread checks, and the notify comes
        // after the lock is released.
        std::lock_guard lock(stalled->mutex);
        stalled->release = true;
    }
    stalled->released.notify_all();
    // Gives the released reading thread time to return before stalled is destroyed at the end of
    // the test.
    ui::testing::WaitFor([] { return false; }, 50); // let the reading thread end
}

TEST_F(Win32Test, TheDriveListOpensWideAndRefillsAsItOpens)
{
    struct Counting final : CardFolders {
        using CardFolders::CardFolders;
        std::vector<ui::DriveInfo> Drives() override
        {
            // Counts every reading of the drives, so the test can see when the combo box asks
            // again.
            ++asked;
            return CardFolders::Drives();
        }
        int asked = 0;
    };
    TempDir other;
    Counting drives(card_.Path(), {{card_.Path(), "EOS_DIGITAL (E:)", true},
                                   {other.Path(), "NIKON_D70_BACKUP_CARD_OF_THE_WEEKEND (F:)", true}});
    ui::UseFolderSource(&drives);
    Browse([&] {
        ui::DriveComboBox& combo = *Batch().driveBox;
        const HWND box = Handle(combo);
        // The box keeps its 121-wide bounds while its drop-down is widened to fit the long label.
        EXPECT_EQ(combo.Bounds().width, 121);
        EXPECT_GE(ui::testing::DropDownWidth(combo), ui::TextWidth(combo.GetFont(), combo.Drives()[1].label));
        EXPECT_EQ(ui::testing::ShownLine(combo, 1), combo.Drives()[1].label);

        // Opening the list reads the drives again.
        const int before = drives.asked;
        // Opening the list must read the drives again, so asked grows.
        SendMessageW(box, CB_SHOWDROPDOWN, TRUE, 0);
        EXPECT_GT(drives.asked, before);
        SendMessageW(box, CB_SHOWDROPDOWN, FALSE, 0);

        // A drive picked from the list is chosen.
        SendMessageW(box, CB_SETCURSEL, 1, 0);
        SendMessageW(GetParent(box), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(box), CBN_SELENDOK),
                     reinterpret_cast<LPARAM>(box));
        EXPECT_EQ(combo.Drive(), other.Path());
        EXPECT_EQ(Batch().folderList->Drive(), other.Path()) << "the folders follow the drive";
        // And one picked with the arrow keys while the list is closed.
        ui::testing::PressKey(combo, Key::Up);
        EXPECT_EQ(combo.Drive(), card_.Path());
        ui::testing::PressCloseBox(Batch());
    });
}

TEST(Win32Drives, TheSystemsDrivesAreListedWithoutWaitingOnThem)
{
    const auto start = std::chrono::steady_clock::now();
    const std::vector<Drive> drives = ListDrives();
    // All drives must be listed within a second.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    ASSERT_FALSE(drives.empty());
    wchar_t windows[MAX_PATH] = {};
    GetWindowsDirectoryW(windows, MAX_PATH);
    // The first three characters of the Windows directory, such as "C:\", must be the first
    // drive's root.
    EXPECT_EQ(drives.front().root, ui::win32::Narrow(std::wstring(windows, 3))); // the system's drive first
    for (const Drive& drive : drives) {
        SCOPED_TRACE(drive.root);
        ASSERT_EQ(drive.root.size(), 3u);
        EXPECT_EQ(drive.root.substr(1), ":\\");
        // "E:" until the volume answers, "NAME (E:)" after.
        const std::string letter = drive.root.substr(0, 2);
        // For example, "EOS_DIGITAL (E:)" qualifies because its last five characters are " (E:)".
        // A bare "E:" also qualifies.
        EXPECT_TRUE(drive.label == letter ||
                    (drive.label.size() > 5 && drive.label.substr(drive.label.size() - 5) == " (" + letter + ")"))
            << drive.label;
    }
}

TEST(Win32Time, TimersTickOnTheGuiThreadUntilStopped)
{
    int once = 0;
    int repeated = 0;
    int stopped = 0;
    bool onGui = false;
    ui::Timer single;
    ui::Timer repeating;
    ui::Timer cancelled;
    // Start takes a delay in milliseconds and a callback. The third argument true makes the timer
    // repeat.
    single.Start(20, [&] {
        ++once;
        onGui = ui::OnGuiThread();
    });
    repeating.Start(
        10, [&] { ++repeated; }, true);
    cancelled.Start(30, [&] { ++stopped; });
    // Stopped before its 30 ms pass, so its callback never runs.
    cancelled.Stop();
    EXPECT_TRUE(ui::testing::WaitFor([&] { return repeated >= 3; }, 2000));
    repeating.Stop();
    const int seen = repeated;
    // A fixed 100 ms wait after Stop, so that any tick still due would show up in repeated.
    ui::testing::WaitFor([] { return false; }, 100);
    EXPECT_EQ(once, 1);
    EXPECT_TRUE(onGui);
    EXPECT_FALSE(single.Active());
    EXPECT_EQ(repeated, seen);
    EXPECT_EQ(stopped, 0);

    // A call queued from a thread of its own arrives without any event of
    // the user's.
    std::atomic<bool> arrived = false;
    // The thread only queues the call and is joined at once. The call itself runs later on the GUI
    // thread, while WaitFor waits.
    std::thread([&] { ui::PostToGui([&] { arrived = ui::OnGuiThread(); }); }).join();
    EXPECT_TRUE(ui::testing::WaitFor([&] { return arrived.load(); }, 2000));
}

TEST_F(Win32Test, APictureOfAWindowIsAPngOfItsSize)
{
    TempDir pictures;
    const std::string path = pictures / "main.png";
    ASSERT_TRUE(ui::testing::SaveImage(*app_.mainWindow, path));
    std::ifstream in(ui::ToPath(path), std::ios::binary);
    std::vector<unsigned char> head(24);
    in.read(reinterpret_cast<char*>(head.data()), 24);
    ASSERT_TRUE(in);
    // Bytes 1 to 3 of a PNG signature spell "PNG".
    EXPECT_EQ(std::string(head.begin() + 1, head.begin() + 4), "PNG");
    // Reads a big-endian 32-bit number. For example, the bytes 00 00 02 1F give 543.
    const auto number = [&](size_t at) {
        return head[at] << 24 | head[at + 1] << 16 | head[at + 2] << 8 | head[at + 3];
    };
    RECT place;
    GetWindowRect(Handle(*app_.mainWindow), &place);
    // The IHDR chunk holds the width at offset 16 and the height at 20. They must equal the
    // window's outer rectangle.
    EXPECT_EQ(number(16), place.right - place.left);
    EXPECT_EQ(number(20), place.bottom - place.top);
}

TEST(Win32Dpi, DesignedSizesSurviveTheWayToTheScreenAndBack)
{
    // What a window reports of its size is what it was given, at any DPI
    // Windows offers.
    for (const UINT dpi : {96u, 120u, 144u, 168u, 192u, 240u}) {
        for (int designed = 0; designed <= 1000; ++designed) {
            // Every designed size from 0 to 1000 must come back unchanged from Scale followed by
            // Unscale at each listed DPI.
            ASSERT_EQ(ui::win32::Unscale(ui::win32::Scale(designed, dpi), dpi), designed) << dpi;
        }
    }
}

TEST_F(Win32Test, AListViewShowsItsRowsUnderItsColumnsAndTellsTheUsersChoice)
{
    ui::Form form(*app_.mainWindow, "Rows", "Rows", {300, 200}, ui::SizeOf::Client, ui::kDialogFrame,
                  ui::Font{11, false});
    auto* list = new ui::ListView(form, "List", {{"Card", 120}, {"Size", 60}});
    list->SetBounds({8, 8, 284, 184});
    int changes = 0;
    list->OnChange = [&] { ++changes; };
    // Row 1 is selected by the program. Windows must report it as selected and no change may be
    // signalled.
    list->SetRows({{"EOS_DIGITAL", "7.9 GB"}, {"SD card", "32 GB"}}, 1);
    form.Show();
    ui::testing::ProcessEvents();

    const HWND hwnd = Handle(*list);
    ASSERT_EQ(SendMessageW(hwnd, LVM_GETITEMCOUNT, 0, 0), 2);
    wchar_t text[64] = {};
    // Zero-initialised, so iItem is 0: this reads the second column of the first row.
    LVITEMW cell{};
    cell.iSubItem = 1;
    cell.pszText = text;
    cell.cchTextMax = 64;
    SendMessageW(hwnd, LVM_GETITEMTEXTW, 0, reinterpret_cast<LPARAM>(&cell));
    EXPECT_EQ(std::wstring(text), L"7.9 GB");
    EXPECT_EQ(SendMessageW(hwnd, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 1);
    EXPECT_EQ(list->ItemIndex(), 1);
    EXPECT_EQ(changes, 0) << "rows set by the program are no choice of the user";

    // The user picks the first row, as a click does.
    LVITEMW state{};
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    // Setting the selected and focused state on row 0 is what a click does. Change is checked as
    // at least once.
    SendMessageW(hwnd, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&state));
    EXPECT_EQ(list->ItemIndex(), 0);
    EXPECT_GE(changes, 1);
    form.Hide();
}

TEST_F(Win32Test, RowsWithPicturesAreAsHighAsThePicturesWhichAreAskedForAsTheRowsAreDrawn)
{
    ui::Form form(*app_.mainWindow, "Rows", "Rows", {300, 200}, ui::SizeOf::Client, ui::kDialogFrame,
                  ui::Font{11, false});
    auto* list = new ui::ListView(form, "List", {{"File", 160}, {"What it is", 100}});
    list->SetBounds({8, 8, 284, 184});
    ui::Image red;
    red.width = 8;
    red.height = 6;
    // 48 is 8 × 6 pixels, all of this one value, which the test later expects to read back as pure
    // red.
    red.pixels.assign(48, 0xFFFF0000u);
    std::vector<int> asked;
    // Rows get pictures sized 84 × 56. The callback records which rows it was asked for. Row 0
    // gets the image, and every other row gets only the text.
    list->SetPictures({84, 56}, [&](int row) {
        asked.push_back(row);
        return row == 0 ? ui::RowPicture{&red, ""} : ui::RowPicture{nullptr, "No preview"};
    });
    std::vector<ui::ListView::Row> rows;
    for (int i = 0; i < 40; ++i) {
        rows.push_back({"SDIM" + std::to_string(i) + ".X3F", "whole"});
    }
    list->SetRows(rows);
    form.Show();
    // Forces the rows to be painted now, so the pictures are requested before the checks.
    RedrawWindow(Handle(form), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    ui::testing::ProcessEvents();

    RECT row{};
    // LVM_GETITEMRECT takes the wanted part of the row in left before the call.
    row.left = LVIR_BOUNDS;
    SendMessageW(Handle(*list), LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row));
    // The row is at least the picture's 56 height, scaled to the list's DPI.
    EXPECT_GE(row.bottom - row.top, ui::win32::Scale(56, ui::win32::DpiOf(Handle(*list))));
    // Only the rows on the screen were asked for: a few of the forty.
    ASSERT_FALSE(asked.empty());
    EXPECT_LT(*std::max_element(asked.begin(), asked.end()), 10);
    const auto [first, count] = list->VisibleRows();
    EXPECT_EQ(first, 0);
    EXPECT_GE(count, 2);
    // Of forty rows, only those on screen were asked for. With rows at least 56 high in a 184-high
    // list, that is two to four rows.
    EXPECT_LE(count, 4);
    // The picture is where the row's icon goes, in its colours.
    RECT icon{};
    icon.left = LVIR_ICON;
    SendMessageW(Handle(*list), LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&icon));
    const HDC dc = GetDC(Handle(*list));
    // The pixel at the centre of row 0's icon area must be the red picture's colour.
    const COLORREF middle = GetPixel(dc, (icon.left + icon.right) / 2, (icon.top + icon.bottom) / 2);
    ReleaseDC(Handle(*list), dc);
    EXPECT_EQ(middle, RGB(255, 0, 0));
    form.Hide();
}

TEST_F(Win32Test, EnterPressesTheButtonWithTheFocus)
{
    ui::Form form(*app_.mainWindow, "Keys", "Keys", {300, 100}, ui::SizeOf::Client, ui::kDialogFrame,
                  ui::Font{11, false});
    auto* plain = new ui::Button(form, "Plain", "Rescue");
    plain->SetBounds({8, 8, 90, 25});
    auto* ok = new ui::BitBtn(form, "Ok", ui::BitBtn::Kind::OK);
    ok->SetBounds({108, 8, 90, 25});
    int pressed = 0;
    plain->OnClick = [&] { ++pressed; };
    ModalDriver driver;
    driver.Expect("Keys", [&](ModalDriver::ModalWindow& window) {
        // Enter on the focused plain button presses it once. The OK button is not pressed, so the
        // form stays up until it is answered.
        ui::testing::PressKey(*plain, Key::Enter);
        EXPECT_EQ(pressed, 1);
        EXPECT_TRUE(form.Showing()) << "Enter went to the button with the focus, not to OK";
        window.Answer(ModalResult::OK);
    });
    form.ShowModal();
    EXPECT_EQ(driver.Problems(), "");
}

TEST(Win32Text, ANameWithAnUnpairedSurrogateComesBackAsItWas)
{
    // As a file chosen in the open dialog: its UTF-16 name to the library's
    // UTF-8 and back to Windows, unchanged, so that it opens.
    const std::wstring name = L"SDIM\xD800"
                              L"0001.X3F";
    const std::string held = ui::win32::Narrow(name);
    // The unpaired surrogate is carried as these three bytes, and Wide turns them back into the
    // same UTF-16 name.
    EXPECT_EQ(held, "SDIM\xED\xA0\x80"
                    "0001.X3F");
    EXPECT_EQ(ui::win32::Wide(held), name);
    // A byte that cannot occur in UTF-8 comes back as the replacement character.
    EXPECT_EQ(ui::win32::Wide("bad \xFF byte"), L"bad \xFFFD byte");
}
