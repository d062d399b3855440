// Windows, dialogs and menus on the Win32 API.
#include <algorithm>
#include <map>
#include <memory>

#include "ui/toolkit/Testing.h"
#include "ui/toolkit/win32/Win32Backend.h"

#include <shellapi.h>

namespace tamberlin::ui::win32 {

namespace {

using backend::Notify;

// Owns every menu record that KeepMenu hands out. Each record sits behind its own unique_ptr, so
// its address stays the same when the vector grows. Nothing shown removes a record, so the
// pointers returned stay valid for the life of the program.
std::vector<std::unique_ptr<backend::Menu>>& Menus()
{
    static std::vector<std::unique_ptr<backend::Menu>> menus;
    return menus;
}

// Menu items by the command they send; a command never comes from a menu
// whose window has gone, so an item is never looked up after its end.
std::map<UINT, MenuItem*>& MenuItems()
{
    // AddItem fills this map with command numbers from 1000 upward, and the WM_COMMAND case in
    // ContainerProc reads it.
    static std::map<UINT, MenuItem*> items;
    return items;
}

// Copies the record onto the heap and returns a raw pointer into Menus(), which keeps ownership.
// Bar, submenu, item and separator records all go through here.
backend::Menu* KeepMenu(backend::Menu menu)
{
    Menus().push_back(std::make_unique<backend::Menu>(menu));
    return Menus().back().get();
}

// A main window starts from WS_OVERLAPPED and a dialog from WS_POPUP, and each FrameStyle flag
// adds one more bit. For example, a sizeable dialog with only a system menu gets WS_CAPTION,
// WS_CLIPCHILDREN, WS_POPUP, WS_THICKFRAME and WS_SYSMENU.
DWORD StyleFor(const FrameStyle& frame, bool main)
{
    DWORD style = WS_CAPTION | WS_CLIPCHILDREN | (main ? WS_OVERLAPPED : WS_POPUP);
    if (frame.sizeable) {
        style |= WS_THICKFRAME;
    }
    if (frame.systemMenu) {
        style |= WS_SYSMENU;
    }
    if (frame.minimize) {
        style |= WS_MINIMIZEBOX;
    }
    if (frame.maximize) {
        style |= WS_MAXIMIZEBOX;
    }
    return style;
}

// WS_EX_CONTROLPARENT lets dialog-style Tab navigation reach controls inside nested child windows.
DWORD ExStyleFor(const FrameStyle& frame, bool main)
{
    // A dialog that cannot be minimised has the dialog's frame, without an icon.
    return WS_EX_CONTROLPARENT | (!main && !frame.minimize ? WS_EX_DLGMODALFRAME : 0);
}

// The window's designed size at its DPI: outer, or of the client area with
// the frame around it.
SIZE DesignedOuterSize(Widget* window)
{
    // The design size is in designed units, and Scale turns it into pixels at the window's own
    // DPI. For SizeOf::Client, the frame is worked out from the window's current style, extended
    // style and menu bar, so these must be final before this is called.
    const HWND hwnd = window->hwnd;
    const UINT dpi = DpiOf(hwnd);
    RECT outer{0, 0, Scale(window->designSize.width, dpi), Scale(window->designSize.height, dpi)};
    if (window->sizeOf == SizeOf::Client) {
        outer = FrameAround(outer, static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)),
                            static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE)), GetMenu(hwnd) != nullptr, dpi);
    }
    // FrameAround can give a rectangle with negative left and top, so the size is the difference
    // of the edges, not right and bottom alone.
    return {outer.right - outer.left, outer.bottom - outer.top};
}

void ApplyDesignSize(Widget* window)
{
    const SIZE outer = DesignedOuterSize(window);
    // Only the size changes. Position and z-order are kept, and the window is not activated.
    SetWindowPos(window->hwnd, nullptr, 0, 0, outer.cx, outer.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

RECT WorkAreaOf(HWND hwnd)
{
    // GetMonitorInfoW needs cbSize set first. With MONITOR_DEFAULTTOPRIMARY, a window that is on
    // no monitor gets the primary screen's work area, which leaves out the taskbar.
    MONITORINFO info{};
    info.cbSize = sizeof info;
    GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTOPRIMARY), &info);
    return info.rcWork;
}

// Centres a window on the screen its owner is on, or the main screen.
void Centre(HWND hwnd)
{
    const HWND owner = GetWindow(hwnd, GW_OWNER);
    // A hidden owner is passed over, and the window's own monitor is used instead.
    const RECT area = WorkAreaOf(owner != nullptr && IsWindowVisible(owner) ? owner : hwnd);
    RECT outer;
    GetWindowRect(hwnd, &outer);
    const LONG width = outer.right - outer.left;
    const LONG height = outer.bottom - outer.top;
    // The max with 0 keeps a window that is larger than the work area at the area's left and top
    // edges. For example, with an area 1920 wide and a window 800 wide, left is 560.
    const LONG left = area.left + std::max(0L, (area.right - area.left - width) / 2);
    const LONG top = area.top + std::max(0L, (area.bottom - area.top - height) / 2);
    SetWindowPos(hwnd, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

Widget* MakeWindow(Window& form, HWND owner, const FrameStyle& frame, bool main)
{
    // The Widget goes in as the creation parameter, so ContainerProc binds it and sets
    // widget->hwnd at WM_NCCREATE, before CreateWindowExW returns. The window starts at zero size
    // and hidden; the callers apply the design size, and Show centres the window when it is first
    // shown.
    auto* widget = new Widget;
    widget->window = true;
    widget->owner = &form;
    widget->form = &form;
    widget->frame = frame;
    CreateWindowExW(ExStyleFor(frame, main), kWindowClass, L"", StyleFor(frame, main), 0, 0, 0, 0, owner, nullptr,
                    GetModuleHandleW(nullptr), widget);
    return widget;
}

// Callback for EnumThreadWindows. It disables each other visible, enabled top-level window of this
// toolkit and lists it, so that FinishModal turns back on only what this run turned off. Windows
// that were already disabled are not listed and stay disabled. Returning TRUE keeps the
// enumeration going.
BOOL CALLBACK DisableOne(HWND hwnd, LPARAM data)
{
    auto* dialog = reinterpret_cast<Widget*>(data);
    const Widget* other = WidgetOf(hwnd);
    if (hwnd != dialog->hwnd && other != nullptr && other->window && IsWindowVisible(hwnd) && IsWindowEnabled(hwnd)) {
        EnableWindow(hwnd, FALSE);
        dialog->disabled.push_back(hwnd);
    }
    return TRUE;
}

// Ends what a modal run changed: the other windows take input again, the
// dialog goes, and the tests are told. Once, however often it is called.
void FinishModal(Widget* dialog)
{
    // The owner first: it takes the activation back when the dialog goes.
    for (const HWND hwnd : dialog->disabled) {
        // A listed window may have been destroyed while the dialog was up.
        if (IsWindow(hwnd)) {
            EnableWindow(hwnd, TRUE);
        }
    }
    // After the clear, a second call re-enables nothing.
    dialog->disabled.clear();
    // The visibility test makes repeated calls neither hide the dialog nor activate the owner a
    // second time.
    if (dialog->hwnd != nullptr && IsWindowVisible(dialog->hwnd)) {
        const HWND owner = GetWindow(dialog->hwnd, GW_OWNER);
        ShowWindow(dialog->hwnd, SW_HIDE);
        if (owner != nullptr && IsWindowVisible(owner) && IsWindowEnabled(owner)) {
            SetActiveWindow(owner);
        }
    }
    // endReported tells the tests only once per run; RunModal resets it at the start of each run.
    if (!dialog->endReported && dialog->record != nullptr) {
        dialog->endReported = true;
        testing::detail::ModalEnded(*dialog->record);
    }
}

// On deactivation, this stores the child that has the focus. On activation, it gives the focus
// back to that child if the child is still a live, enabled, visible descendant. Otherwise it uses
// the first tab stop, and failing that the window itself.
void RememberFocus(HWND hwnd, Widget* window, WPARAM activation)
{
    if (LOWORD(activation) == WA_INACTIVE) {
        const HWND focus = GetFocus();
        if (focus != nullptr && IsChild(hwnd, focus)) {
            window->lastFocus = focus;
        }
        return;
    }
    // For WM_ACTIVATE, a nonzero high word of wParam means the window is minimised.
    if (HIWORD(activation) != 0) {
        return; // minimised
    }
    HWND target = window->lastFocus;
    if (target == nullptr || !IsWindow(target) || !IsChild(hwnd, target) || !IsWindowEnabled(target) ||
        !IsWindowVisible(target)) {
        target = GetNextDlgTabItem(hwnd, nullptr, FALSE);
    }
    SetFocus(target != nullptr ? target : hwnd);
}

// EnumChildWindows visits every descendant, so each control is laid out again after a DPI change.
BOOL CALLBACK LayOutOne(HWND hwnd, LPARAM)
{
    Layout(WidgetOf(hwnd));
    return TRUE;
}

} // namespace

std::vector<Widget*>& ModalStack()
{
    // Dialogs inside RunModal, innermost last. RunModal pushes each dialog and then erases it.
    static std::vector<Widget*> stack;
    return stack;
}

HMENU& OpenedMenu()
{
    // The last popup opened from a window's menu bar or its submenus, set in WM_INITMENUPOPUP.
    static HMENU menu = nullptr;
    return menu;
}

// The paths a drop from Explorer carries; the drop is let go.
std::vector<std::string> DroppedPaths(HDROP drop)
{
    std::vector<std::string> paths;
    // Index 0xFFFFFFFF asks DragQueryFileW for the number of files rather than a name.
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        // The length query leaves out the terminator. The wstring is sized to the name, and
        // passing size() + 1 lets the terminator land in the slot std::wstring keeps after its
        // last character. A name of length zero is skipped.
        std::wstring path(DragQueryFileW(drop, i, nullptr, 0), L'\0');
        if (!path.empty() && DragQueryFileW(drop, i, path.data(), static_cast<UINT>(path.size() + 1)) != 0) {
            paths.push_back(Narrow(path));
        }
    }
    // DragFinish releases the handle, so this must run exactly once for each WM_DROPFILES, after
    // all the names are read.
    DragFinish(drop);
    return paths;
}

// A single procedure serves top-level windows and the panel, bevel and text classes. The window
// flag separates them: containers paint themselves, and top-level windows handle closing, sizing,
// focus, drops, DPI and the modal start.
LRESULT CALLBACK ContainerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // WM_NCCREATE comes before the other creation messages. Binding here lets WidgetOf find the
    // Widget for every message after it, and lpCreateParams carries the pointer given to
    // CreateWindowExW.
    if (message == WM_NCCREATE) {
        auto* widget = static_cast<Widget*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        if (widget != nullptr) {
            widget->hwnd = hwnd;
            Bind(hwnd, widget);
        }
    }
    Widget* widget = WidgetOf(hwnd);
    LRESULT result = 0;
    // Child notifications are offered first. When one is handled, its result is returned with no
    // default processing.
    if (ChildNotification(hwnd, message, wParam, lParam, result)) {
        return result;
    }
    const bool window = widget != nullptr && widget->window;
    switch (message) {
    case WM_COMMAND:
        // A zero lParam with a zero high word in wParam marks a menu command, not a control
        // notification or an accelerator.
        if (lParam == 0 && HIWORD(wParam) == 0) {
            if (const auto it = MenuItems().find(LOWORD(wParam)); it != MenuItems().end()) {
                // Only the item pointer is captured, so the map iterator is not used while the
                // callback runs.
                Guarded([item = it->second] { Notify::MenuChosen(*item); });
            }
            return 0;
        }
        break;
    case WM_ERASEBKGND:
        if (widget != nullptr && !window) {
            // Returning 1 tells Windows the background is done, which avoids a flash before
            // WM_PAINT.
            return 1; // painted whole in WM_PAINT
        }
        break;
    case WM_PAINT:
        if (widget != nullptr && !window) {
            PAINTSTRUCT paint;
            const HDC dc = BeginPaint(hwnd, &paint);
            PaintOwn(widget, dc);
            EndPaint(hwnd, &paint);
            return 0;
        }
        break;
    case WM_PRINTCLIENT:
        if (widget != nullptr && !window) {
            // For WM_PRINTCLIENT, wParam is the device context to draw into.
            PaintOwn(widget, reinterpret_cast<HDC>(wParam));
            return 0;
        }
        break;
    case WM_ENABLE:
        // The whole window is repainted so that the change in enabled state shows at once.
        InvalidateRect(hwnd, nullptr, TRUE);
        break;
    case WM_SIZE:
        if (widget != nullptr && widget->client != nullptr && widget->client->hwnd != nullptr) {
            // The client panel follows the main window's client area; the words of lParam are the
            // new client width and height in pixels.
            MoveWindow(widget->client->hwnd, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
        }
        // Minimising reports a zero client size, so no Resized is sent for it.
        if (window && widget->form != nullptr && wParam != SIZE_MINIMIZED) {
            Guarded([form = widget->form] { Notify::Resized(*form); });
        }
        break;
    case WM_GETMINMAXINFO:
        // A window that can be resized is never smaller than designed.
        if (window && widget->frame.sizeable && widget->designSize.width > 0) {
            // The smallest track size is the design size at the current DPI. For a client-sized
            // window, the frame is included.
            const SIZE smallest = DesignedOuterSize(widget);
            auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
            limits->ptMinTrackSize = {smallest.cx, smallest.cy};
            return 0;
        }
        break;
    case WM_SYSCOMMAND:
        // Nor the system menu, nor a key, maximises a window without a
        // maximise box.
        if (window && !widget->frame.maximize && (wParam & 0xFFF0) == SC_MAXIMIZE) {
            // SC_ values use only the upper bits of wParam, hence the 0xFFF0 mask. Returning 0
            // drops the command.
            return 0;
        }
        break;
    case WM_CLOSE:
        // The close box, the system menu and Alt+F4 ask the form, which
        // closes the window itself when it agrees.
        if (window) {
            if (widget->form != nullptr) {
                Guarded([form = widget->form] { Notify::CloseRequested(*form); });
            }
            // Returning 0 keeps DefWindowProcW from destroying the window.
            return 0;
        }
        break;
    case WM_DROPFILES:
        if (window) {
            // The paths are copied and the drop is released even when the form is not a MainForm.
            // The lambda holds paths by reference, which is fine because Guarded runs it before
            // this case returns.
            const std::vector<std::string> paths = DroppedPaths(reinterpret_cast<HDROP>(wParam));
            if (auto* main = dynamic_cast<MainForm*>(widget->form)) {
                Guarded([main, &paths] { Notify::FilesDropped(*main, paths); });
            }
            return 0;
        }
        break;
    case WM_ACTIVATE:
        if (window) {
            // Returning 0 skips DefWindowProcW, so focus is set only by RememberFocus.
            RememberFocus(hwnd, widget, wParam);
            return 0;
        }
        break;
    case WM_INITMENUPOPUP:
        // A nonzero high word in lParam means the window menu, which is not recorded.
        if (window && HIWORD(lParam) == 0) {
            OpenedMenu() = reinterpret_cast<HMENU>(wParam);
        }
        break;
    case WM_NEXTDLGCTL:
        // Sent by IsDialogMessage for Tab and the arrow keys.
        if (window) {
            // A nonzero low word in lParam means wParam is the control to focus. Otherwise a
            // nonzero wParam means the previous tab stop and zero means the next.
            const HWND next =
                LOWORD(lParam) != 0 ? reinterpret_cast<HWND>(wParam) : GetNextDlgTabItem(hwnd, GetFocus(), wParam != 0);
            if (next != nullptr) {
                SetFocus(next);
            }
            return 0;
        }
        break;
    case WM_DPICHANGED:
        if (window) {
            const auto* suggested = reinterpret_cast<const RECT*>(lParam);
            // The window takes the rectangle Windows suggests for the new DPI before the children
            // are laid out at that DPI.
            SetWindowPos(hwnd, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                         suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
            EnumChildWindows(hwnd, LayOutOne, 0);
            return 0;
        }
        break;
    case kModalStarted:
        // RunModal posts this message with its run number. A message from a run that has already
        // ended, or from an earlier run, does not match modalRun and is ignored. The message is
        // consumed either way.
        if (window && widget->modal && !widget->modalEnded && wParam == widget->modalRun && widget->record != nullptr) {
            // Told once it is drawn, so that what the tests see is on the screen.
            RedrawWindow(hwnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
            Guarded([record = widget->record] { testing::detail::ModalStarted(*record); });
        }
        return 0;
    case WM_NCDESTROY:
        // Unbinding at the last message stops WidgetOf from finding a window that is gone. The
        // null hwnd ends RunModal's loop, and the functions that test hwnd skip the window.
        Bind(hwnd, nullptr);
        if (widget != nullptr) {
            widget->hwnd = nullptr;
        }
        break;
    default:
        break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Must run before any window is created. The top-level class gets an icon and the button-face
// background. The three child classes share ContainerProc, have no brush because they paint in
// full in WM_PAINT, and redraw whole when resized.
void RegisterClasses()
{
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = ContainerProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // The program's icon when it has one, as its first icon resource.
    windowClass.hIcon = LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(1));
    if (windowClass.hIcon == nullptr) {
        // A program without the resource falls back to the stock application icon.
        windowClass.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    }
    windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    windowClass.lpszClassName = kWindowClass;
    RegisterClassExW(&windowClass);

    // The top-level class's icon and brush are cleared so the child classes do not inherit them.
    windowClass.hIcon = nullptr;
    windowClass.hbrBackground = nullptr;
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    for (const wchar_t* name : {kPanelClass, kBevelClass, kTextClass}) {
        windowClass.lpszClassName = name;
        RegisterClassExW(&windowClass);
    }
}

} // namespace tamberlin::ui::win32

namespace tamberlin::ui::backend {

using namespace win32;

Widget* CreateMainWindow(MainForm& owner, Size outerSize, Font font)
{
    // The main window has no owner and takes the sizeable frame.
    Widget* widget = MakeWindow(owner, nullptr, kSizeableFrame, true);
    widget->font = font;
    widget->designSize = outerSize;
    widget->sizeOf = SizeOf::Outer;
    const HMENU bar = CreateMenu();
    SetMenu(widget->hwnd, bar);
    DragAcceptFiles(widget->hwnd, TRUE);
    // The bar's record has no container, so AddSubmenu redraws the bar for it, and SetMenuEnabled
    // passes it by.
    widget->menuBar = KeepMenu({bar, nullptr, 0, widget->hwnd});

    widget->client = new Widget;
    widget->client->kind = Kind::Panel;
    widget->client->plain = true;
    widget->client->owner = nullptr; // set by the toolkit's client area through its controls
    widget->client->font = font;
    RECT area;
    // The size is applied before the panel is made, so GetClientRect gives the final client area.
    // After that, WM_SIZE keeps the panel filling it.
    ApplyDesignSize(widget);
    GetClientRect(widget->hwnd, &area);
    CreateWindowExW(WS_EX_CONTROLPARENT, kPanelClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0,
                    0, area.right, area.bottom, widget->hwnd, nullptr, GetModuleHandleW(nullptr), widget->client);
    return widget;
}

Widget* ClientOf(Widget* mainWindow) { return mainWindow->client; }

Menu* MenuBarOf(Widget* mainWindow) { return mainWindow->menuBar; }

Widget* CreateDialog(Form& owner, Widget* ownerWindow, Size size, SizeOf sizeOf, FrameStyle frame, Font font)
{
    // Owned by its owner's window: above it always, and no taskbar button.
    Widget* widget = MakeWindow(owner, ownerWindow != nullptr ? ownerWindow->hwnd : nullptr, frame, false);
    widget->font = font;
    widget->designSize = size;
    widget->sizeOf = sizeOf;
    ApplyDesignSize(widget);
    return widget;
}

void SetCaption(Widget* window, const std::string& caption)
{
    if (window != nullptr && window->hwnd != nullptr) {
        SetWindowTextW(window->hwnd, Wide(caption).c_str());
    }
}

void Show(Widget* window)
{
    if (window == nullptr || window->hwnd == nullptr) {
        return;
    }
    // Only the first showing centres the window. CentreOnOwner sets placed as well, so a dialog it
    // has placed is not moved again here.
    if (!window->placed) {
        window->placed = true;
        Centre(window->hwnd);
    }
    // A minimised window is restored, then raised and brought to the foreground.
    ShowWindow(window->hwnd, IsIconic(window->hwnd) ? SW_RESTORE : SW_SHOW);
    SetWindowPos(window->hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetForegroundWindow(window->hwnd);
}

void Hide(Widget* window)
{
    if (window != nullptr && window->hwnd != nullptr) {
        ShowWindow(window->hwnd, SW_HIDE);
    }
}

ModalResult RunModal(Widget* dialog, testing::ModalWindow& record)
{
    // The run's state is reset first: EndModal acts only while modal is set, and FinishModal
    // reports the end again once endReported is cleared.
    dialog->modal = true;
    dialog->modalEnded = false;
    dialog->endReported = false;
    dialog->result = ModalResult::None;
    dialog->record = &record;
    // Each run gets a new number; the posted start message carries it so that only this run
    // answers it.
    const unsigned run = ++dialog->modalRun;
    // Every other window of the program waits while the dialog is up.
    EnumThreadWindows(GetCurrentThreadId(), DisableOne, reinterpret_cast<LPARAM>(dialog));
    ModalStack().push_back(dialog);
    Show(dialog);
    // Told once the loop below runs.
    PostMessageW(dialog->hwnd, kModalStarted, run, 0);
    // The loop ends when EndModal sets modalEnded or the window is destroyed. If the window goes
    // without EndModal, the result stays None.
    RunUntil([dialog] { return dialog->modalEnded || dialog->hwnd == nullptr; });
    // If EndModal has already finished the run, this call changes nothing.
    FinishModal(dialog);
    auto& stack = ModalStack();
    stack.erase(std::remove(stack.begin(), stack.end(), dialog), stack.end());
    dialog->modal = false;
    dialog->record = nullptr;
    return dialog->result;
}

void EndModal(Widget* dialog, ModalResult result)
{
    // Calls made outside a modal run are ignored.
    if (dialog == nullptr || !dialog->modal) {
        return;
    }
    dialog->result = result;
    dialog->modalEnded = true;
    // Gone from the screen at once, as the user sees it; the loop ends when
    // the event that ended it returns.
    FinishModal(dialog);
}

void CloseMainWindow(Widget* window)
{
    if (window->hwnd != nullptr) {
        ShowWindow(window->hwnd, SW_HIDE);
    }
    // The window is only hidden here, not destroyed.
    EndMainLoop();
}

Size OuterSize(Widget* window)
{
    RECT outer{};
    GetWindowRect(window->hwnd, &outer);
    const UINT dpi = DpiOf(window->hwnd);
    // The outer size in pixels is turned back into designed units at the window's DPI.
    return {Unscale(outer.right - outer.left, dpi), Unscale(outer.bottom - outer.top, dpi)};
}

Size ClientSize(Widget* window)
{
    RECT area{};
    GetClientRect(window->hwnd, &area);
    const UINT dpi = DpiOf(window->hwnd);
    return {Unscale(area.right, dpi), Unscale(area.bottom, dpi)};
}

void SetClientSize(Widget* window, Size size)
{
    const HWND hwnd = window->hwnd;
    const UINT dpi = DpiOf(hwnd);
    // Adds the frame for the current styles and menu bar to the scaled client size; the position
    // stays as it is.
    const RECT outer = FrameAround(
        {0, 0, Scale(size.width, dpi), Scale(size.height, dpi)}, static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)),
        static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE)), GetMenu(hwnd) != nullptr, dpi);
    SetWindowPos(hwnd, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

Size WorkArea(Widget* window)
{
    const RECT area = WorkAreaOf(window->hwnd);
    const UINT dpi = DpiOf(window->hwnd);
    // Only the size of the work area is returned, not its origin.
    return {Unscale(area.right - area.left, dpi), Unscale(area.bottom - area.top, dpi)};
}

Rect ScreenBounds(Widget* window)
{
    RECT outer{};
    GetWindowRect(window->hwnd, &outer);
    const UINT dpi = DpiOf(window->hwnd);
    return {Unscale(outer.left, dpi), Unscale(outer.top, dpi), Unscale(outer.right - outer.left, dpi),
            Unscale(outer.bottom - outer.top, dpi)};
}

// With no owner, nothing happens and placed is left as it was. For example, for an owner from 100
// to 900 and a dialog 400 wide, left is (100 + 900 - 400) / 2 = 300.
void CentreOnOwner(Widget* dialog)
{
    const HWND hwnd = dialog->hwnd;
    const HWND owner = GetWindow(hwnd, GW_OWNER);
    if (owner == nullptr) {
        return;
    }
    dialog->placed = true;
    RECT over;
    RECT outer;
    GetWindowRect(owner, &over);
    GetWindowRect(hwnd, &outer);
    const LONG width = outer.right - outer.left;
    const LONG height = outer.bottom - outer.top;
    // Within the screen, its left and top edges first.
    const RECT area = WorkAreaOf(owner);
    // The min is applied before the max, so a dialog larger than the work area lines up with the
    // area's left or top edge.
    const LONG left = std::max(area.left, std::min((over.left + over.right - width) / 2, area.right - width));
    const LONG top = std::max(area.top, std::min((over.top + over.bottom - height) / 2, area.bottom - height));
    SetWindowPos(hwnd, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

Menu* AddSubmenu(Menu* parent, const std::string& caption)
{
    const HMENU menu = CreatePopupMenu();
    // The count taken before the append is the new item's position, because items are only ever
    // appended.
    const auto position = static_cast<UINT>(GetMenuItemCount(parent->handle));
    AppendMenuW(parent->handle, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(menu), Wide(caption).c_str());
    if (parent->container == nullptr) {
        // A parent with no container is the menu bar, and the bar must be redrawn to show the new
        // entry.
        DrawMenuBar(parent->window);
    }
    return KeepMenu({menu, parent->handle, position, parent->window});
}

Menu* AddItem(Menu* menu, const std::string& caption, MenuItem& owner)
{
    // Command numbers start at 1000 and only grow, so no two items share one.
    static UINT nextCommand = 1000;
    const UINT command = nextCommand++;
    const auto position = static_cast<UINT>(GetMenuItemCount(menu->handle));
    AppendMenuW(menu->handle, MF_STRING, command, Wide(caption).c_str());
    MenuItems()[command] = &owner;
    return KeepMenu({nullptr, menu->handle, position, menu->window});
}

Menu* AddSeparator(Menu* menu)
{
    const auto position = static_cast<UINT>(GetMenuItemCount(menu->handle));
    AppendMenuW(menu->handle, MF_SEPARATOR, 0, nullptr);
    return KeepMenu({nullptr, menu->handle, position, menu->window});
}

void SetMenuEnabled(Menu* item, bool enabled)
{
    if (item == nullptr || item->container == nullptr || !IsMenu(item->container)) {
        return;
    }
    // Lookup is by position, which stays right because menus only grow at the end.
    EnableMenuItem(item->container, item->position, MF_BYPOSITION | (enabled ? MF_ENABLED : MF_GRAYED));
    // The bar is redrawn only when the item sits directly on the window's menu bar.
    if (item->window != nullptr && GetMenu(item->window) == item->container) {
        DrawMenuBar(item->window);
    }
}

} // namespace tamberlin::ui::backend
