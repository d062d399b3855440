// What the Win32 backend's files share: the platform objects behind the
// toolkit's handles, text and DPI conversions, fonts, and the window
// procedure every container of the toolkit runs on.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// The toolkit's own CreateDialog is meant wherever this header is seen.
#undef CreateDialog

#include <commctrl.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ui/toolkit/Backend.h"
#include "ui/toolkit/FileControls.h"
#include "ui/toolkit/Forms.h"
#include "ui/toolkit/ListView.h"

namespace tamberlin::ui::backend {

struct Widget {
    HWND hwnd = nullptr;
    Kind kind = Kind::Panel;
    bool window = false;      // a top-level window: the main window or a dialog
    bool plain = false;       // a container drawn without a bevel (a main window's client area)
    Control* owner = nullptr; // the toolkit's control; for a window, the window
    Window* form = nullptr;   // for a window
    Rect bounds;              // designed pixels, kept to lay the control out again at another DPI
    bool hasBounds = false;
    Font font;
    std::wstring text; // what a text control draws
    std::wstring hint;

    // Windows.
    Widget* client = nullptr; // a main window's client area
    Menu* menuBar = nullptr;
    Size designSize;
    SizeOf sizeOf = SizeOf::Outer;
    FrameStyle frame;
    bool placed = false;      // centred once, then left where the user puts it
    HWND lastFocus = nullptr; // the control that had the focus when the window was left
    HWND hints = nullptr;     // the tooltip of the window's controls
    // A modal run.
    bool modal = false;
    bool modalEnded = false;
    bool endReported = false;
    unsigned modalRun = 0;
    ModalResult result = ModalResult::None;
    testing::ModalWindow* record = nullptr;
    std::vector<HWND> disabled; // the windows the run disabled

    // Lists and the drive list.
    std::vector<ListLine> lines;
    std::vector<DriveInfo> drives;
    int itemHeight = 16;
    int selected = -1;
    HWND lineTip = nullptr;
    int tipLine = -1;
    std::wstring typed; // the letters typed so far to find a line
    DWORD typedAt = 0;

    // OK and Cancel.
    HIMAGELIST glyph = nullptr;

    // A list view: its columns, and whether the selection is being set by
    // the program (no notification then).
    std::vector<ListColumn> columns;
    bool quiet = false;
    // Rows with a picture before their first text: its size in designed
    // pixels, and the blank image list that gives the rows their height.
    Size rowPicture;
    HIMAGELIST pictureRows = nullptr;

    // A picture control's picture; its text shows when there is none.
    const Image* picture = nullptr;
};

struct Menu {
    HMENU handle = nullptr;    // the bar, or the menu this entry opens
    HMENU container = nullptr; // the menu the entry lies in; nullptr for the bar itself
    UINT position = 0;
    HWND window = nullptr; // whose bar it is, to redraw it
};

} // namespace tamberlin::ui::backend

namespace tamberlin::ui::win32 {

using backend::Kind;
using backend::Widget;

// Messages of the backend's own. WM_USER's range belongs to the dialog
// manager, whose messages the windows receive from IsDialogMessage.
enum : UINT {
    kModalStarted = WM_APP + 1, // to a dialog: its modal run has begun
    kBoxStarted,                // to the wake window: a message box is up
    kWake,                      // to the wake window: run the queued calls
    kWakeLater,                 // ... after wParam ms
};

inline constexpr const wchar_t* kWindowClass = L"TamberlinWindow";
inline constexpr const wchar_t* kPanelClass = L"TamberlinPanel";
inline constexpr const wchar_t* kBevelClass = L"TamberlinBevel";
inline constexpr const wchar_t* kTextClass = L"TamberlinText";

// Text as the toolkit holds it (UTF-8) and as Windows takes it (UTF-16),
// by the library's one conversion: a name with an unpaired surrogate comes
// back as it was. Bytes that are no UTF-8 show as replacement characters.
std::wstring Wide(const std::string& text);
std::string Narrow(const std::wstring& text);

// The widget behind a window of the toolkit; nullptr for any other window.
Widget* WidgetOf(HWND hwnd);
void Bind(HWND hwnd, Widget* widget);

// Designed pixels (96 per inch) and the screen's.
UINT DpiOf(HWND hwnd);
UINT SystemDpi();
inline int Scale(int designed, UINT dpi) { return MulDiv(designed, static_cast<int>(dpi), 96); }
inline int Unscale(int actual, UINT dpi) { return MulDiv(actual, 96, static_cast<int>(dpi)); }
RECT ScaledRect(Rect bounds, UINT dpi);
// The frame's size around a client area, at a DPI.
RECT FrameAround(RECT client, DWORD style, DWORD exStyle, bool menu, UINT dpi);
int SystemMetric(int index, UINT dpi);

// The system's message font at a designed character height; kept for the
// program's life.
HFONT FontFor(Font font, UINT dpi, bool italic = false);

// Runs what the user started; an exception is shown and the program goes
// on. No exception may unwind through the system's code that called a
// window procedure.
void Guarded(const std::function<void()>& action);

// Windows.cpp: the window procedure of windows, panels and the client area.
void RegisterClasses();
LRESULT CALLBACK ContainerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// The modal dialogs running, innermost last.
std::vector<Widget*>& ModalStack();
// The menu that last opened on a window's menu bar or inside one.
HMENU& OpenedMenu();

// Controls.cpp: what a container's procedure hands on to its controls.
bool ChildNotification(HWND parent, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
void PaintOwn(Widget* widget, HDC dc);
// Places and sizes a control, and sets its fonts, at its window's DPI.
void Layout(Widget* widget);
// The tooltip of a window's controls.
void UpdateHint(Widget* widget);

// Application.cpp: keys as the message loop sees them; true when taken.
bool PreTranslate(MSG& message);
// Dispatches events until done holds, checked after each one.
void RunUntil(const std::function<bool()>& done);
// Ends the main loop once the event in hand returns.
void EndMainLoop();

// A function of a system DLL, nullptr where this Windows has none.
template <typename Function> Function SystemFunction(const wchar_t* dll, const char* name)
{
    const HMODULE module = GetModuleHandleW(dll);
    const FARPROC found = module != nullptr ? GetProcAddress(module, name) : nullptr;
    Function function = nullptr;
    static_assert(sizeof function == sizeof found);
    std::memcpy(&function, &found, sizeof function);
    return function;
}

} // namespace tamberlin::ui::win32
