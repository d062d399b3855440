// Everything a platform must give the toolkit: a port of the desktop
// program to another windowing system writes these functions, and those
// the tests act through (BackendTesting.h), and nothing else
// (ui/toolkit/qt for Qt 6, ui/toolkit/win32 for the Win32 API). The
// windows, the controls' behaviour, the background work and the tests are
// written once, above this line.
//
// Sizes and places here are designed pixels (96 per inch); the backend
// scales them to the screen. Texts are UTF-8, file names their bytes.
// Every function is called on the GUI thread, but WakeGui.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "ui/toolkit/Types.h"

// What the port names of the floors above it; a backend includes their
// headers itself.
namespace tamberlin::ui {
class Control;
class Window;
class MainForm;
class Form;
class MenuItem;
struct DriveInfo;
struct ListLine;
struct ListColumn;
struct RowPicture;
struct Image;
struct FrameStyle;
enum class SizeOf;
namespace testing {
class ModalWindow;
} // namespace testing
} // namespace tamberlin::ui

namespace tamberlin::ui::backend {

struct Widget; // a control or a window of the platform
struct Menu;   // a menu bar, a menu, or an item in one
struct Loop;   // a nested event loop

enum class Kind {
    Panel,
    Bevel,
    ProgressBar,
    StaticText, // left-aligned
    CentredText,
    Button,
    OKButton,
    CancelButton,
    DriveCombo,
    DirectoryList,
    FileList,
    ListView, // rows under titled columns
    Picture,  // a picture, or a text in its place, in a sunken box
};

// The platform reports what the user did through these; the toolkit's
// classes decide what it means.
struct Notify {
    static void Click(Control& control);
    static void Select(Control& control, int index);   // the user moved the selection of a list
    static void Activate(Control& control, int index); // a double-click or Enter on a line
    static void PopupOpening(Control& control);        // a drop-down list is about to open
    static void Choose(Control& control, int index);   // the user picked an entry of a drop-down list
    static void CloseRequested(Window& window);        // the close box, the system menu, Alt+F4
    static void Resized(Window& window);               // the window's size changed
    static void Enter(Window& window);                 // Enter, not taken by the focused control
    static void Escape(Window& window);                // Escape, not taken by an open drop-down list
    static void MenuChosen(MenuItem& item);
    // Files or folders dragged from a file manager and dropped on the main
    // window, by their paths.
    static void FilesDropped(MainForm& window, const std::vector<std::string>& paths);
    // What a list view's row shows before its first text, as it is drawn.
    static RowPicture PictureOf(Control& listView, int row);
};

// Controls
Widget* CreateControl(Kind kind, Widget* parent, Control& owner);
void Destroy(Widget* widget);
void SetBounds(Widget* widget, Rect bounds);
void SetVisible(Widget* widget, bool visible);
// On the screen: itself, its containers and its window.
bool IsShowing(Widget* widget);
void SetEnabled(Widget* widget, bool enabled);
// The keyboard's focus.
void SetFocus(Widget* widget);
bool HasFocus(Widget* widget);
// Tab goes through the controls of one container in this order.
void SetTabOrder(const std::vector<Widget*>& order);
void SetFont(Widget* widget, Font font);
void SetText(Widget* widget, const std::string& text);
void SetHint(Widget* widget, const std::string& hint);
void SetProgress(Widget* widget, int position);
void SetDrives(Widget* combo, const std::vector<DriveInfo>& drives, int selected);
void SetLines(Widget* list, const std::vector<ListLine>& lines, int selected, int itemHeight);
// A list, a drop-down list or a list view.
void SelectLine(Widget* list, int selected);
void SetColumns(Widget* listView, const std::vector<ListColumn>& columns);
// Each row a text per column.
void SetRows(Widget* listView, const std::vector<std::vector<std::string>>& rows, int selected);
// List views' pictures: every row gets a place of size before its first
// text, filled by Notify::PictureOf as the row is drawn.
void SetRowPictureSize(Widget* listView, Size size);
void RedrawRow(Widget* listView, int row);
// The first row on the screen and how many are, whole or in part.
std::pair<int, int> VisibleRows(Widget* listView);
// A picture control's picture; nullptr shows its text instead.
void SetPicture(Widget* picture, const Image* image);
// On any thread: the image decoded, scaled while decoding to fit in fit;
// nullptr when it cannot be.
std::shared_ptr<const Image> DecodeImage(const std::vector<uint8_t>& encoded, Size fit);
// The screen's pixels that a size in designed pixels covers: a picture
// decoded to them is as sharp as the screen.
Size ScreenPixels(Size designed);
int TextWidth(Font font, const std::string& text);
std::string ElideMiddle(Font font, const std::string& text, int width);

// Windows
// A main window takes files and folders dropped on it (Notify::FilesDropped).
Widget* CreateMainWindow(MainForm& owner, Size outerSize, Font font);
// The client area of a main window, below its menu bar, and the bar.
Widget* ClientOf(Widget* mainWindow);
Menu* MenuBarOf(Widget* mainWindow);
// A dialog whose frame can be resized is never made smaller than its size.
Widget* CreateDialog(Form& owner, Widget* ownerWindow, Size size, SizeOf sizeOf, FrameStyle frame, Font font);
void SetCaption(Widget* window, const std::string& caption);
void Show(Widget* window);
void Hide(Widget* window);
// Shows a dialog modally over its owner and returns when EndModal ends it;
// tells testing::detail when its modal run has begun and when it ends.
ModalResult RunModal(Widget* dialog, testing::ModalWindow& record);
void EndModal(Widget* dialog, ModalResult result);
// Closes the main window for good; the main loop ends.
void CloseMainWindow(Widget* window);
Size OuterSize(Widget* window);
Size ClientSize(Widget* window);
void SetClientSize(Widget* window, Size size);
Size WorkArea(Widget* window);
// Where the window stands on the screen, frame included.
Rect ScreenBounds(Widget* window);
// Centres a dialog over its owner, within the screen, before it is shown;
// it is then not centred on the screen.
void CentreOnOwner(Widget* dialog);

// Menus. A caption marks its mnemonic with '&' before it and writes an
// ampersand as "&&", as Qt and Windows both read a menu's text.
Menu* AddSubmenu(Menu* parent, const std::string& caption);
Menu* AddItem(Menu* menu, const std::string& caption, MenuItem& owner);
Menu* AddSeparator(Menu* menu);
void SetMenuEnabled(Menu* item, bool enabled);

// The application
void Initialize(int& argc, char** argv);
void Shutdown();
void SetTitle(const std::string& title);
// Shows the main window and dispatches events until it has closed.
void RunMainLoop(Widget* mainWindow);
// The standard message boxes, modal over the active window; they tell
// testing::detail when they are up, like the dialogs.
void ShowError(const std::string& title, const std::string& text);
// Escape answers No; Enter Yes or No, as yesByDefault says.
bool AskYesNo(const std::string& title, const std::string& text, bool yesByDefault);
// The platform's dialog for opening an existing file, with its title;
// nullopt for a cancel.
std::optional<std::string> ChooseFile(Widget* owner, const std::string& title, const std::string& description,
                                      const std::vector<std::string>& patterns, const std::string& defaultExtension,
                                      const std::string& lastName);
// The platform's dialog for choosing a folder, with its title and, when
// given, a note shown in the dialog itself; starting in start (when given);
// nullopt for a cancel.
std::optional<std::string> ChooseFolder(Widget* owner, const std::string& title, const std::string& note,
                                        const std::string& start);
// Shows a folder in the system's file manager, with selected (a file in
// it, or empty) selected where the file manager can, without waiting for
// it; false when none could be started.
bool OpenFolder(const std::string& folder, const std::string& selected);
// Opens an address in the user's web browser, without waiting for it;
// false when none could be started.
bool OpenAddress(const std::string& address);

// Threads and time
bool OnGuiThread();
// From any thread: have the GUI thread call RunQueuedCalls after delay ms.
void WakeGui(int delayMs);
Loop* NewLoop();
void RunLoop(Loop* loop); // returns after QuitLoop, and deletes the loop
void QuitLoop(Loop* loop);
int StartTimer(int milliseconds, bool repeat, std::function<void()> tick);
void StopTimer(int id);

} // namespace tamberlin::ui::backend
