// The application, the message loops, message boxes, the open dialog,
// threads and timers, and what the tests need, on the Win32 API.
#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <set>

#include "ui/toolkit/BackendTesting.h"
#include "ui/toolkit/Background.h"
#include "ui/toolkit/PathNames.h"
#include "ui/toolkit/Testing.h"
#include "ui/toolkit/win32/Win32Backend.h"

#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <objidl.h>
#include <gdiplus.h>

namespace tamberlin::ui::win32 {

namespace {

constexpr const wchar_t* kWakeClass = L"TamberlinWake";
constexpr UINT_PTR kWakeTimer = 1;

DWORD guiThread = 0;
// The hidden window that calls queued from other threads, timers and
// message boxes report to. Threads that outlive the application (a read
// that never came back) must not wake it once it is gone.
HWND wakeWindow = nullptr;
std::mutex wakeMutex;
bool accepting = false;

bool mainLoopEnded = false;
bool quitRequested = false;
ULONG_PTR gdiplusToken = 0;
bool comStarted = false;

struct TimerEntry {
    std::function<void()> tick;
    bool repeat = false;
};

std::map<UINT_PTR, TimerEntry>& Timers()
{
    static std::map<UINT_PTR, TimerEntry> timers;
    return timers;
}
UINT_PTR lastTimer = kWakeTimer;

UINT VirtualKey(testing::Key key)
{
    switch (key) {
    case testing::Key::Up:
        return VK_UP;
    case testing::Key::Down:
        return VK_DOWN;
    case testing::Key::Enter:
        return VK_RETURN;
    case testing::Key::Tab:
        return VK_TAB;
    case testing::Key::Escape:
        break;
    }
    return VK_ESCAPE;
}

// A standard message box while it is up, for the tests.
class ModalBox final : public testing::ModalWindow {
public:
    ModalBox(std::string title, std::string text, bool question, unsigned serial)
        : title_(std::move(title)), text_(std::move(text)), question_(question), serial_(serial)
    {
    }
    std::string Name() const override { return title_; }
    std::string Text() const override { return text_; }
    Form* AsForm() override { return nullptr; }
    void Answer(ModalResult result) override
    {
        if (hwnd == nullptr || ended_) {
            return;
        }
        const int button = !question_ ? IDOK : result == ModalResult::OK ? IDYES : IDNO;
        // Posted: the box ends in its own loop, not inside the caller.
        PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
        End();
    }
    ModalResult DefaultAnswer() const override
    {
        // The button drawn as the default, which Enter presses; the box's
        // default identifier may still be the dialog's first, IDOK.
        for (const int id : {IDOK, IDYES, IDNO}) {
            const HWND button = hwnd != nullptr ? GetDlgItem(hwnd, id) : nullptr;
            if (button != nullptr && (SendMessageW(button, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON) != 0) {
                return id == IDNO ? ModalResult::Cancel : ModalResult::OK;
            }
        }
        return ModalResult::None;
    }
    void PressKey(testing::Key key) override
    {
        if (hwnd == nullptr || ended_) {
            return;
        }
        // Posted, for the box's own loop to take as the user's key.
        PostMessageW(hwnd, WM_KEYDOWN, VirtualKey(key), 1);
        PostMessageW(hwnd, WM_KEYUP, VirtualKey(key), static_cast<LPARAM>(1 | (3LL << 30)));
    }
    bool Question() const { return question_; }

    void Start()
    {
        if (hwnd != nullptr && !started_ && !ended_) {
            started_ = true;
            RedrawWindow(hwnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
            testing::detail::ModalStarted(*this);
        }
    }
    void End()
    {
        if (started_ && !ended_) {
            testing::detail::ModalEnded(*this);
        }
        ended_ = true;
    }
    unsigned Serial() const { return serial_; }

    HWND hwnd = nullptr;

private:
    std::string title_;
    std::string text_;
    bool question_;
    unsigned serial_;
    bool started_ = false;
    bool ended_ = false;
};

std::vector<ModalBox*>& Boxes()
{
    static std::vector<ModalBox*> boxes;
    return boxes;
}

// The box being opened on this thread: the hook below catches its window.
thread_local ModalBox* opening = nullptr;

// Escape answers a question No, as on the other platforms: Windows' own
// box ignores it where there is no Cancel button.
LRESULT CALLBACK EscapeAnswersNo(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR)
{
    if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) {
        EndDialog(hwnd, IDNO);
        return 0;
    }
    if (message == WM_NCDESTROY) {
        RemoveWindowSubclass(hwnd, EscapeAnswersNo, id);
    }
    return DefSubclassProc(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK CatchBox(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HCBT_ACTIVATE && opening != nullptr && opening->hwnd == nullptr) {
        const auto hwnd = reinterpret_cast<HWND>(wParam);
        wchar_t name[16] = {};
        if (GetClassNameW(hwnd, name, 16) > 0 && std::wstring(name) == L"#32770") {
            opening->hwnd = hwnd;
            if (opening->Question()) {
                SetWindowSubclass(hwnd, EscapeAnswersNo, 0, 0);
            }
            PostMessageW(wakeWindow, kBoxStarted, 0, static_cast<LPARAM>(opening->Serial()));
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

BOOL CALLBACK FindMainWindow(HWND hwnd, LPARAM data)
{
    const Widget* widget = WidgetOf(hwnd);
    if (widget != nullptr && widget->client != nullptr && IsWindowVisible(hwnd)) {
        *reinterpret_cast<HWND*>(data) = hwnd;
        return FALSE;
    }
    return TRUE;
}

// What a message box stands over: the innermost modal dialog, else the
// active window, else the main window.
HWND BoxOwner()
{
    for (auto it = ModalStack().rbegin(); it != ModalStack().rend(); ++it) {
        if ((*it)->hwnd != nullptr && IsWindowVisible((*it)->hwnd)) {
            return (*it)->hwnd;
        }
    }
    if (const HWND active = GetActiveWindow(); active != nullptr && WidgetOf(active) != nullptr) {
        return active;
    }
    HWND main = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindMainWindow, reinterpret_cast<LPARAM>(&main));
    return main;
}

int RunBox(const std::string& title, const std::string& text, UINT flags, bool question)
{
    static unsigned serial = 0;
    ModalBox box(title, text, question, ++serial);
    ModalBox* const outer = opening;
    opening = &box;
    Boxes().push_back(&box);
    const HHOOK hook = SetWindowsHookExW(WH_CBT, CatchBox, nullptr, GetCurrentThreadId());
    const HWND owner = BoxOwner();
    const int answer = MessageBoxW(owner, Wide(text).c_str(), Wide(title).c_str(),
                                   flags | MB_SETFOREGROUND | (owner == nullptr ? MB_TASKMODAL : 0));
    if (hook != nullptr) {
        UnhookWindowsHookEx(hook);
    }
    opening = outer;
    Boxes().erase(std::find(Boxes().begin(), Boxes().end(), &box));
    box.End();
    return answer;
}

LRESULT CALLBACK WakeProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case kWake:
        Guarded(RunQueuedCalls);
        return 0;
    case kWakeLater:
        SetTimer(hwnd, kWakeTimer, static_cast<UINT>(wParam), nullptr);
        return 0;
    case WM_TIMER: {
        if (wParam == kWakeTimer) {
            KillTimer(hwnd, kWakeTimer);
            Guarded(RunQueuedCalls);
            return 0;
        }
        const auto it = Timers().find(wParam);
        if (it == Timers().end()) {
            KillTimer(hwnd, wParam);
            return 0;
        }
        // A copy: the tick may stop or start timers.
        const std::function<void()> tick = it->second.tick;
        if (!it->second.repeat) {
            KillTimer(hwnd, wParam);
            Timers().erase(it);
        }
        Guarded(tick);
        return 0;
    }
    case kBoxStarted:
        for (ModalBox* box : Boxes()) {
            if (box->Serial() == static_cast<unsigned>(lParam)) {
                Guarded([box] { box->Start(); });
            }
        }
        return 0;
    default:
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

bool Modified() { return (GetKeyState(VK_CONTROL) & 0x8000) != 0 || (GetKeyState(VK_MENU) & 0x8000) != 0; }

void Dispatch(MSG& message)
{
    if (message.message == WM_QUIT) {
        quitRequested = true;
        return;
    }
    if (!PreTranslate(message)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// The PNG encoder of GDI+.
bool PngEncoder(CLSID& encoder)
{
    UINT count = 0;
    UINT size = 0;
    if (Gdiplus::GetImageEncodersSize(&count, &size) != Gdiplus::Ok || size == 0) {
        return false;
    }
    std::vector<BYTE> buffer(size);
    auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
    if (Gdiplus::GetImageEncoders(count, size, codecs) != Gdiplus::Ok) {
        return false;
    }
    for (UINT i = 0; i < count; ++i) {
        if (std::wstring(codecs[i].MimeType) == L"image/png") {
            encoder = codecs[i].Clsid;
            return true;
        }
    }
    return false;
}

constexpr UINT kRenderFullContent = 2; // PW_RENDERFULLCONTENT: what the compositor shows

// One colour all over: nothing was drawn.
bool Blank(HDC dc, HBITMAP bitmap, int width, int height)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    std::vector<DWORD> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
    // GetDIBits wants the bitmap out of the DC.
    const HBITMAP spare = CreateCompatibleBitmap(dc, 1, 1);
    SelectObject(dc, spare);
    const int lines = GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), pixels.data(), &info, DIB_RGB_COLORS);
    SelectObject(dc, bitmap);
    DeleteObject(spare);
    return lines == height &&
           std::all_of(pixels.begin(), pixels.end(), [&](DWORD pixel) { return pixel == pixels.front(); });
}

void SendKey(HWND hwnd, UINT key)
{
    const LPARAM scan = static_cast<LPARAM>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC)) << 16;
    MSG down{hwnd, WM_KEYDOWN, key, 1 | scan, 0, {}};
    if (!PreTranslate(down)) {
        DispatchMessageW(&down);
    }
    MSG up{hwnd, WM_KEYUP, key, static_cast<LPARAM>(1 | scan | (3LL << 30)), 0, {}};
    DispatchMessageW(&up);
}

// Keys go to the control with the focus, as the user's do.
HWND KeyTarget(backend::Widget* widget)
{
    if (!widget->window) {
        SetFocus(widget->hwnd);
    }
    return widget->hwnd;
}

// The letters PressMnemonics types into the menu that opens, from inside
// the system's menu loop, which runs until the menu closes.
struct MenuKeys {
    HWND window = nullptr;
    std::wstring then;
    HMENU opened = nullptr; // the first menu to open
    int ticks = 0;
};
MenuKeys* menuKeys = nullptr;

void CALLBACK TypeIntoMenu(HWND, UINT, UINT_PTR, DWORD)
{
    constexpr int kPatience = 200; // ticks, for a menu that never opens
    if (menuKeys == nullptr) {
        return;
    }
    if (menuKeys->opened == nullptr && OpenedMenu() != nullptr) {
        menuKeys->opened = OpenedMenu();
        for (const wchar_t c : menuKeys->then) {
            PostMessageW(menuKeys->window, WM_CHAR, c, 1);
        }
    } else if (menuKeys->opened != nullptr || ++menuKeys->ticks > kPatience) {
        // What the letters left open, the user leaves.
        EndMenu();
    }
}

} // namespace

bool PreTranslate(MSG& message)
{
    if (message.hwnd == nullptr || message.message < WM_KEYFIRST || message.message > WM_KEYLAST) {
        return false;
    }
    const HWND top = GetAncestor(message.hwnd, GA_ROOT);
    Widget* window = WidgetOf(top);
    if (window == nullptr || !window->window || window->form == nullptr) {
        return false;
    }
    if (message.message == WM_KEYDOWN && (message.wParam == VK_RETURN || message.wParam == VK_ESCAPE) && !Modified()) {
        const Widget* target = WidgetOf(message.hwnd);
        // An open drop-down list takes both, to close itself.
        if (target != nullptr && target->kind == Kind::DriveCombo &&
            SendMessageW(message.hwnd, CB_GETDROPPEDSTATE, 0, 0) != FALSE) {
            return false;
        }
        // A folder or file list takes Enter, to open the line it is on; in a
        // list of rows, Enter is the window's, and a double-click opens.
        if (target != nullptr && (target->kind == Kind::DirectoryList || target->kind == Kind::FileList) &&
            message.wParam == VK_RETURN) {
            return false;
        }
        const bool enter = message.wParam == VK_RETURN;
        // Enter presses the button that has the focus, as Space does.
        if (enter && target != nullptr &&
            (target->kind == Kind::Button || target->kind == Kind::OKButton || target->kind == Kind::CancelButton)) {
            SendMessageW(message.hwnd, BM_CLICK, 0, 0);
            return true;
        }
        Guarded([form = window->form, enter] {
            if (enter) {
                backend::Notify::Enter(*form);
            } else {
                backend::Notify::Escape(*form);
            }
        });
        return true;
    }
    // Tab and the arrow keys move between a dialog's controls; the main
    // window has none that take the focus, and its menu takes Alt.
    if (window->client != nullptr) {
        return false;
    }
    return IsDialogMessageW(top, &message) != FALSE;
}

void RunUntil(const std::function<bool()>& done)
{
    MSG message;
    while (!done()) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == -1) {
            return;
        }
        if (got == 0) {
            // The system asks the program to end: the main loop ends when the
            // loops inside it have.
            quitRequested = true;
            continue;
        }
        Dispatch(message);
    }
}

void EndMainLoop() { mainLoopEnded = true; }

} // namespace tamberlin::ui::win32

namespace tamberlin::ui::backend {

using namespace win32;

void Initialize(int&, char**)
{
    // Per-monitor DPI also for a program whose manifest did not ask for it.
    using SetContextFn = BOOL(WINAPI*)(HANDLE);
    if (const auto setContext = SystemFunction<SetContextFn>(L"user32.dll", "SetProcessDpiAwarenessContext")) {
        setContext(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4))); // per monitor, version 2
    }
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES | ICC_PROGRESS_CLASS | ICC_BAR_CLASSES;
    InitCommonControlsEx(&controls);
    comStarted = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
    Gdiplus::GdiplusStartupInput gdiplus;
    Gdiplus::GdiplusStartup(&gdiplusToken, &gdiplus, nullptr);
    RegisterClasses();

    WNDCLASSEXW wakeClass{};
    wakeClass.cbSize = sizeof wakeClass;
    wakeClass.lpfnWndProc = WakeProc;
    wakeClass.hInstance = GetModuleHandleW(nullptr);
    wakeClass.lpszClassName = kWakeClass;
    RegisterClassExW(&wakeClass);
    guiThread = GetCurrentThreadId();
    quitRequested = false;
    std::lock_guard lock(wakeMutex);
    wakeWindow =
        CreateWindowExW(0, kWakeClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), nullptr);
    accepting = true;
}

void Shutdown()
{
    HWND wake = nullptr;
    {
        std::lock_guard lock(wakeMutex);
        accepting = false;
        wake = wakeWindow;
        wakeWindow = nullptr;
    }
    for (const auto& [id, timer] : Timers()) {
        KillTimer(wake, id);
    }
    Timers().clear();
    if (wake != nullptr) {
        DestroyWindow(wake);
    }
    Gdiplus::GdiplusShutdown(gdiplusToken);
    if (comStarted) {
        CoUninitialize();
    }
    guiThread = 0;
}

void SetTitle(const std::string&)
{
    // Windows takes a taskbar button's caption from the main window, and
    // the message boxes get the title with each call.
}

void RunMainLoop(Widget* mainWindow)
{
    mainLoopEnded = false;
    Show(mainWindow);
    RunUntil([] { return mainLoopEnded || quitRequested; });
}

void ShowError(const std::string& title, const std::string& text) { RunBox(title, text, MB_OK | MB_ICONERROR, false); }

bool AskYesNo(const std::string& title, const std::string& text, bool yesByDefault)
{
    const UINT defaultButton = yesByDefault ? MB_DEFBUTTON1 : MB_DEFBUTTON2;
    return RunBox(title, text, MB_YESNO | MB_ICONQUESTION | defaultButton, true) == IDYES;
}

namespace {

// Shows the dialog and gives the path chosen; releases the dialog.
std::optional<std::string> ShowForPath(IFileOpenDialog* dialog, Widget* owner)
{
    std::optional<std::string> chosen;
    if (SUCCEEDED(dialog->Show(owner != nullptr ? owner->hwnd : nullptr))) {
        IShellItem* item = nullptr;
        if (SUCCEEDED(dialog->GetResult(&item))) {
            PWSTR path = nullptr;
            if (SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &path))) {
                chosen = Narrow(path);
                CoTaskMemFree(path);
            }
            item->Release();
        }
    }
    dialog->Release();
    return chosen;
}

} // namespace

std::optional<std::string> ChooseFile(Widget* owner, const std::string& title, const std::string& description,
                                      const std::vector<std::string>& patterns, const std::string& defaultExtension,
                                      const std::string& lastName)
{
    IFileOpenDialog* dialog = nullptr;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&dialog)))) {
        return std::nullopt;
    }
    if (!title.empty()) {
        dialog->SetTitle(Wide(title).c_str());
    }
    // Windows matches names in any case: one pattern of each spelling will do.
    std::wstring masks;
    std::set<std::wstring> seen;
    for (const std::string& pattern : patterns) {
        std::wstring mask = Wide(pattern);
        std::wstring lower = mask;
        CharLowerBuffW(lower.data(), static_cast<DWORD>(lower.size()));
        if (seen.insert(lower).second) {
            masks += (masks.empty() ? L"" : L";") + mask;
        }
    }
    const std::wstring name = Wide(description);
    const COMDLG_FILTERSPEC filter{name.c_str(), masks.c_str()};
    dialog->SetFileTypes(1, &filter);
    dialog->SetDefaultExtension(Wide(defaultExtension).c_str());
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    dialog->SetOptions(options | FOS_FILEMUSTEXIST | FOS_PATHMUSTEXIST | FOS_FORCEFILESYSTEM | FOS_NOCHANGEDIR);
    if (!lastName.empty()) {
        const std::filesystem::path last = ToPath(lastName);
        IShellItem* folder = nullptr;
        if (SUCCEEDED(SHCreateItemFromParsingName(last.parent_path().c_str(), nullptr, IID_PPV_ARGS(&folder)))) {
            dialog->SetFolder(folder);
            folder->Release();
        }
        dialog->SetFileName(last.filename().c_str());
    }
    return ShowForPath(dialog, owner);
}

std::optional<std::string> ChooseFolder(Widget* owner, const std::string& title, const std::string& note,
                                        const std::string& start)
{
    IFileOpenDialog* dialog = nullptr;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&dialog)))) {
        return std::nullopt;
    }
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_PATHMUSTEXIST | FOS_FORCEFILESYSTEM | FOS_NOCHANGEDIR);
    dialog->SetTitle(Wide(title).c_str());
    // Why a folder is asked for, in the dialog itself, not only its title.
    IFileDialogCustomize* custom = nullptr;
    if (!note.empty() && SUCCEEDED(dialog->QueryInterface(IID_PPV_ARGS(&custom)))) {
        custom->AddText(1, Wide(note).c_str());
        custom->Release();
    }
    if (!start.empty()) {
        IShellItem* folder = nullptr;
        if (SUCCEEDED(SHCreateItemFromParsingName(ToPath(start).c_str(), nullptr, IID_PPV_ARGS(&folder)))) {
            dialog->SetFolder(folder);
            folder->Release();
        }
    }
    return ShowForPath(dialog, owner);
}

bool OpenFolder(const std::string& folder, const std::string& selected)
{
    if (!selected.empty()) {
        if (PIDLIST_ABSOLUTE item = ILCreateFromPathW(ToPath(selected).c_str())) {
            const HRESULT shown = SHOpenFolderAndSelectItems(item, 0, nullptr, 0);
            ILFree(item);
            if (SUCCEEDED(shown)) {
                return true;
            }
        }
    }
    // Explorer opens on the folder; ShellExecute's answer above 32 is success.
    const auto answer = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"explore", ToPath(folder).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    return answer > 32;
}

bool OpenAddress(const std::string& address)
{
    // ShellExecute's answer above 32 is success.
    const auto answer = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", Wide(address).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    return answer > 32;
}

bool OnGuiThread() { return guiThread != 0 && GetCurrentThreadId() == guiThread; }

void WakeGui(int delayMs)
{
    std::lock_guard lock(wakeMutex);
    if (!accepting || wakeWindow == nullptr) {
        return;
    }
    // The timer is set on the GUI thread, whose window it belongs to.
    if (delayMs <= 0) {
        PostMessageW(wakeWindow, kWake, 0, 0);
    } else {
        PostMessageW(wakeWindow, kWakeLater, static_cast<WPARAM>(delayMs), 0);
    }
}

struct Loop {
    bool quit = false;
};

Loop* NewLoop() { return new Loop; }

void RunLoop(Loop* loop)
{
    RunUntil([loop] { return loop->quit; });
    delete loop;
}

void QuitLoop(Loop* loop) { loop->quit = true; }

int StartTimer(int milliseconds, bool repeat, std::function<void()> tick)
{
    const UINT_PTR id = ++lastTimer;
    Timers()[id] = {std::move(tick), repeat};
    SetTimer(wakeWindow, id, static_cast<UINT>(std::max(milliseconds, 0)), nullptr);
    return static_cast<int>(id);
}

void StopTimer(int id)
{
    const auto key = static_cast<UINT_PTR>(id);
    if (Timers().erase(key) > 0) {
        KillTimer(wakeWindow, key);
    }
}

void ProcessEvents()
{
    // What is waiting now, and what it brings at once; a bound keeps a
    // window that keeps repainting itself from holding the caller.
    MSG message;
    for (int budget = 10000; budget > 0 && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE); --budget) {
        Dispatch(message);
    }
}

void PressCloseBox(Widget* window) { SendMessageW(window->hwnd, WM_SYSCOMMAND, SC_CLOSE, 0); }

void DropFiles(Widget* mainWindow, const std::vector<std::string>& paths)
{
    // What Explorer hands a window: a DROPFILES header, then the paths in
    // UTF-16, each ended by a zero, and one more zero; the window lets it go.
    std::wstring names;
    for (const std::string& path : paths) {
        names += Wide(path) + L'\0';
    }
    names += L'\0';
    const size_t bytes = sizeof(DROPFILES) + names.size() * sizeof(wchar_t);
    const HGLOBAL drop = GlobalAlloc(GHND, bytes);
    if (drop == nullptr) {
        return;
    }
    auto* header = static_cast<DROPFILES*>(GlobalLock(drop));
    header->pFiles = sizeof(DROPFILES);
    header->fWide = TRUE;
    std::memcpy(reinterpret_cast<BYTE*>(header) + sizeof(DROPFILES), names.data(), names.size() * sizeof(wchar_t));
    GlobalUnlock(drop);
    SendMessageW(mainWindow->hwnd, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
}

void PressKey(Widget* widget, testing::Key key) { SendKey(KeyTarget(widget), VirtualKey(key)); }

void PressAccessKey(Widget* window, char letter)
{
    // Alt and the letter as the system translates them, to the control with
    // the focus, where the dialog manager finds the control it names.
    const HWND hwnd = window->hwnd;
    SetForegroundWindow(hwnd);
    const HWND focus = GetFocus();
    constexpr LPARAM kAltDown = 1 << 29;
    const auto typed = static_cast<WPARAM>(std::tolower(static_cast<unsigned char>(letter)));
    MSG alt{focus != nullptr && IsChild(hwnd, focus) ? focus : hwnd, WM_SYSCHAR, typed, 1 | kAltDown, 0, {}};
    if (!PreTranslate(alt)) {
        DispatchMessageW(&alt);
    }
}

void Maximize(Widget* window) { SendMessageW(window->hwnd, WM_SYSCOMMAND, SC_MAXIMIZE, 0); }

void Grow(Widget* window, Size more)
{
    RECT outer{};
    GetWindowRect(window->hwnd, &outer);
    const UINT dpi = DpiOf(window->hwnd);
    SetWindowPos(window->hwnd, nullptr, 0, 0, outer.right - outer.left + Scale(more.width, dpi),
                 outer.bottom - outer.top + Scale(more.height, dpi), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

int PressMnemonics(Widget* mainWindow, char letter, const std::string& then)
{
    const HWND hwnd = mainWindow->hwnd;
    const HMENU bar = GetMenu(hwnd);
    SetForegroundWindow(hwnd);
    OpenedMenu() = nullptr;
    MenuKeys keys{.window = hwnd, .then = Wide(then)};
    menuKeys = &keys;
    const UINT_PTR timer = SetTimer(nullptr, 0, 10, TypeIntoMenu);
    // Alt and the letter as the system translates them; the menu's loop
    // runs inside.
    constexpr LPARAM kAltDown = 1 << 29;
    const auto typed = static_cast<WPARAM>(std::tolower(static_cast<unsigned char>(letter)));
    MSG alt{hwnd, WM_SYSCHAR, typed, 1 | kAltDown, 0, {}};
    if (!PreTranslate(alt)) {
        DispatchMessageW(&alt);
    }
    KillTimer(nullptr, timer);
    menuKeys = nullptr;
    for (int i = 0; bar != nullptr && keys.opened != nullptr && i < GetMenuItemCount(bar); ++i) {
        if (GetSubMenu(bar, i) == keys.opened) {
            return i;
        }
    }
    return -1;
}

void TypeText(Widget* widget, const std::string& text)
{
    const HWND target = KeyTarget(widget);
    for (const wchar_t c : Wide(text)) {
        MSG typed{target, WM_CHAR, c, 1, 0, {}};
        DispatchMessageW(&typed);
    }
}

bool SaveImage(Widget* window, const std::string& pngPath)
{
    const HWND hwnd = window->hwnd;
    RECT place;
    if (hwnd == nullptr || !GetWindowRect(hwnd, &place)) {
        return false;
    }
    const int width = place.right - place.left;
    const int height = place.bottom - place.top;
    RedrawWindow(hwnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME | RDW_INVALIDATE);
    const HDC screen = GetDC(nullptr);
    const HDC dc = CreateCompatibleDC(screen);
    const HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    ReleaseDC(nullptr, screen);
    const HGDIOBJ old = SelectObject(dc, bitmap);
    const RECT all{0, 0, width, height};
    FillRect(dc, &all, GetSysColorBrush(COLOR_BTNFACE));
    // As the system composes it; where PrintWindow draws nothing (Wine), as
    // the window's own surface holds it.
    if (!PrintWindow(hwnd, dc, kRenderFullContent) || Blank(dc, bitmap, width, height)) {
        const HDC surface = GetWindowDC(hwnd);
        BitBlt(dc, 0, 0, width, height, surface, 0, 0, SRCCOPY);
        ReleaseDC(hwnd, surface);
    }
    SelectObject(dc, old);
    DeleteDC(dc);
    bool saved = false;
    {
        CLSID png{};
        Gdiplus::Bitmap picture(bitmap, nullptr);
        saved = PngEncoder(png) && picture.Save(Wide(pngPath).c_str(), &png, nullptr) == Gdiplus::Ok;
    }
    DeleteObject(bitmap);
    return saved;
}

} // namespace tamberlin::ui::backend
