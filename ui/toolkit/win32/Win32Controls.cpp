// The controls on the Win32 common controls: buttons with drawn glyphs, a
// progress bar, owner-drawn lists and drive list, and texts, panels and
// bevels painted here.
#include <algorithm>
#include <map>
#include <utility>

#include "ui/toolkit/BackendTesting.h"
#include "ui/toolkit/Picture.h"
#include "ui/toolkit/win32/Win32Backend.h"

#include <shellapi.h>
#include <objidl.h>
#include <gdiplus.h>

namespace tamberlin::ui::win32 {

namespace {

using backend::Notify;

constexpr int kIndentStep = 10; // designed pixels a folder line moves in per step
constexpr int kIconSize = 16;
constexpr int kDropLines = 10; // how many drives the drive list shows open
constexpr int kTypingPauseMs = 1000;
constexpr UINT_PTR kSubclassId = 1;
constexpr UINT_PTR kLineTool = 1;
constexpr wchar_t kEllipsis = L'\u2026';

bool IsList(const Widget* widget)
{
    return widget != nullptr && (widget->kind == Kind::DirectoryList || widget->kind == Kind::FileList);
}

bool IsButton(const Widget* widget)
{
    return widget != nullptr &&
           (widget->kind == Kind::Button || widget->kind == Kind::OKButton || widget->kind == Kind::CancelButton);
}

bool IsNotice(const Widget* widget, int index)
{
    return index >= 0 && index < static_cast<int>(widget->lines.size()) &&
           widget->lines[static_cast<size_t>(index)].kind == ListLine::Kind::Notice;
}

// A button's caption: '&' would underline the next letter.
std::wstring ButtonCaption(const std::string& text)
{
    std::wstring caption;
    for (const wchar_t c : Wide(text)) {
        caption += c;
        if (c == L'&') {
            caption += L'&';
        }
    }
    return caption;
}

int TextExtent(HDC dc, const std::wstring& text)
{
    SIZE size{};
    GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &size);
    return size.cx;
}

// The text shortened to room pixels with an ellipsis, keeping its start
// and its end (middle) or only its start; surrogate pairs stay whole.
std::wstring Elide(HDC dc, const std::wstring& text, int room, bool middle)
{
    if (TextExtent(dc, text) <= room) {
        return text;
    }
    const auto kept = [&](size_t count) {
        size_t head = middle ? (count + 1) / 2 : count;
        size_t tail = middle ? count / 2 : 0;
        if (head > 0 && IS_HIGH_SURROGATE(text[head - 1])) {
            --head;
        }
        if (tail > 0 && IS_LOW_SURROGATE(text[text.size() - tail])) {
            --tail;
        }
        return text.substr(0, head) + kEllipsis + text.substr(text.size() - tail);
    };
    size_t low = 0;
    size_t high = text.size() - 1;
    while (low < high) {
        const size_t count = (low + high + 1) / 2;
        if (TextExtent(dc, kept(count)) <= room) {
            low = count;
        } else {
            high = count - 1;
        }
    }
    return kept(low);
}

// A memory DC with a font selected, for measuring.
class MeasuringDC {
public:
    explicit MeasuringDC(HFONT font) : dc_(CreateCompatibleDC(nullptr)), old_(SelectObject(dc_, font)) {}
    ~MeasuringDC()
    {
        SelectObject(dc_, old_);
        DeleteDC(dc_);
    }
    MeasuringDC(const MeasuringDC&) = delete;
    MeasuringDC& operator=(const MeasuringDC&) = delete;
    HDC Get() const { return dc_; }

private:
    HDC dc_;
    HGDIOBJ old_;
};

// The shell's icon of a kind, small or large as the size asks.
HICON StockIcon(SHSTOCKICONID id, int size)
{
    static std::map<std::pair<SHSTOCKICONID, bool>, HICON> icons;
    const bool large = size > 20;
    const auto key = std::make_pair(id, large);
    if (const auto it = icons.find(key); it != icons.end()) {
        return it->second;
    }
    SHSTOCKICONINFO info{};
    info.cbSize = sizeof info;
    HICON icon = nullptr;
    if (SUCCEEDED(SHGetStockIconInfo(id, SHGSI_ICON | (large ? SHGSI_LARGEICON : SHGSI_SMALLICON), &info))) {
        icon = info.hIcon;
    }
    // Where the system gives no stock icons (Wine), the same pictures by
    // their resource numbers in shell32.dll, the same since Windows 95.
    if (icon == nullptr) {
        const int resource = id == SIID_FOLDER ? 4 : id == SIID_FOLDEROPEN ? 5 : id == SIID_DRIVEREMOVE ? 8 : 9;
        ExtractIconExW(L"shell32.dll", -resource, large ? &icon : nullptr, large ? nullptr : &icon, 1);
    }
    icons[key] = icon;
    return icon;
}

// Where a line of a list draws its icon and its text, and the text as it
// fits: what drawing and the tests' ShownLine both use.
struct LineLayout {
    bool hasIcon = false;
    RECT icon{};
    RECT text{};
    std::wstring shown;
};

LineLayout LayOutLine(const Widget* list, HDC dc, int index, RECT item, UINT dpi)
{
    const ListLine& line = list->lines[static_cast<size_t>(index)];
    LineLayout layout;
    int x = item.left + Scale(2 + line.indent * kIndentStep, dpi);
    if (line.kind == ListLine::Kind::OpenFolder || line.kind == ListLine::Kind::Folder) {
        const int size = std::min(Scale(kIconSize, dpi), static_cast<int>(item.bottom - item.top));
        const int top = item.top + (item.bottom - item.top - size) / 2;
        layout.hasIcon = true;
        layout.icon = {x, top, x + size, top + size};
        x += size + Scale(3, dpi);
    }
    layout.text = {x, item.top, std::max(x, static_cast<int>(item.right) - Scale(2, dpi)), item.bottom};
    // Long file names that share their start are told apart by their end.
    layout.shown = Elide(dc, Wide(line.text), layout.text.right - layout.text.left, list->kind == Kind::FileList);
    return layout;
}

HFONT LineFont(const Widget* list, int index, UINT dpi) { return FontFor(list->font, dpi, IsNotice(list, index)); }

void DrawLine(const Widget* list, const DRAWITEMSTRUCT& item)
{
    const int index = static_cast<int>(item.itemID);
    if (item.itemID == static_cast<UINT>(-1) || index >= static_cast<int>(list->lines.size())) {
        if ((item.itemState & ODS_FOCUS) != 0) {
            DrawFocusRect(item.hDC, &item.rcItem);
        }
        return;
    }
    const UINT dpi = DpiOf(list->hwnd);
    const ListLine& line = list->lines[static_cast<size_t>(index)];
    const bool notice = line.kind == ListLine::Kind::Notice;
    const bool selected = (item.itemState & ODS_SELECTED) != 0 && !notice;
    // The list with the focus shows its selection in the highlight colour,
    // the other in grey: which list the keys move is never in doubt.
    const bool focused = GetFocus() == list->hwnd;
    FillRect(item.hDC, &item.rcItem,
             GetSysColorBrush(!selected ? COLOR_WINDOW
                              : focused ? COLOR_HIGHLIGHT
                                        : COLOR_BTNFACE));
    const HGDIOBJ oldFont = SelectObject(item.hDC, LineFont(list, index, dpi));
    LineLayout layout = LayOutLine(list, item.hDC, index, item.rcItem, dpi);
    if (layout.hasIcon) {
        const HICON icon = StockIcon(line.kind == ListLine::Kind::OpenFolder ? SIID_FOLDEROPEN : SIID_FOLDER,
                                     layout.icon.right - layout.icon.left);
        if (icon != nullptr) {
            DrawIconEx(item.hDC, layout.icon.left, layout.icon.top, icon, layout.icon.right - layout.icon.left,
                       layout.icon.bottom - layout.icon.top, 0, nullptr, DI_NORMAL);
        }
    }
    SetBkMode(item.hDC, TRANSPARENT);
    const bool grey = notice || !IsWindowEnabled(list->hwnd);
    SetTextColor(item.hDC, GetSysColor(grey                  ? COLOR_GRAYTEXT
                                       : selected && focused ? COLOR_HIGHLIGHTTEXT
                                                             : COLOR_WINDOWTEXT));
    DrawTextW(item.hDC, layout.shown.c_str(), static_cast<int>(layout.shown.size()), &layout.text,
              DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    // Drawn also before the user has touched a key: a new user finds the
    // focus by looking, not by pressing Tab.
    if ((item.itemState & ODS_FOCUS) != 0 && focused) {
        DrawFocusRect(item.hDC, &item.rcItem);
    }
    SelectObject(item.hDC, oldFont);
}

// "EOS_DIGITAL (E:)" too wide for room: the name is shortened, never the
// drive's letter, which is what tells two cards apart.
std::wstring DriveLabelToFit(HDC dc, const std::wstring& label, int room)
{
    const size_t letter = label.rfind(L" (");
    if (TextExtent(dc, label) <= room || letter == std::wstring::npos || letter == 0 || label.back() != L')') {
        return Elide(dc, label, room, false);
    }
    const std::wstring suffix = label.substr(letter);
    return Elide(dc, label.substr(0, letter), std::max(0, room - TextExtent(dc, suffix)), false) + suffix;
}

void DrawDrive(const Widget* combo, const DRAWITEMSTRUCT& item)
{
    const bool selected = (item.itemState & ODS_SELECTED) != 0;
    FillRect(item.hDC, &item.rcItem, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    const int index = static_cast<int>(item.itemID);
    if (item.itemID == static_cast<UINT>(-1) || index >= static_cast<int>(combo->drives.size())) {
        return;
    }
    const DriveInfo& drive = combo->drives[static_cast<size_t>(index)];
    const UINT dpi = DpiOf(combo->hwnd);
    RECT text = item.rcItem;
    text.left += Scale(2, dpi);
    const int size = std::min(Scale(kIconSize, dpi), static_cast<int>(item.rcItem.bottom - item.rcItem.top));
    if (const HICON icon = StockIcon(drive.removable ? SIID_DRIVEREMOVE : SIID_DRIVEFIXED, size)) {
        DrawIconEx(item.hDC, text.left, item.rcItem.top + (item.rcItem.bottom - item.rcItem.top - size) / 2, icon, size,
                   size, 0, nullptr, DI_NORMAL);
    }
    text.left += size + Scale(4, dpi);
    const HGDIOBJ oldFont = SelectObject(item.hDC, FontFor(combo->font, dpi));
    SetBkMode(item.hDC, TRANSPARENT);
    const bool grey = !IsWindowEnabled(combo->hwnd);
    SetTextColor(item.hDC, GetSysColor(grey ? COLOR_GRAYTEXT : selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    const std::wstring label = DriveLabelToFit(item.hDC, Wide(drive.label), text.right - text.left);
    DrawTextW(item.hDC, label.c_str(), static_cast<int>(label.size()), &text,
              DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(item.hDC, oldFont);
    if ((item.itemState & ODS_FOCUS) != 0 && (item.itemState & ODS_NOFOCUSRECT) == 0) {
        DrawFocusRect(item.hDC, &item.rcItem);
    }
}

// The check mark and the cross of OK and Cancel, drawn smooth at the
// button's DPI.
HIMAGELIST MakeGlyph(Kind kind, UINT dpi)
{
    const int size = Scale(kIconSize, dpi);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = size;
    info.bmiHeader.biHeight = -size; // top-down, as GDI+ writes it
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    const HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap == nullptr) {
        return nullptr;
    }
    std::fill_n(static_cast<BYTE*>(bits), static_cast<size_t>(size) * static_cast<size_t>(size) * 4, BYTE{0});
    {
        Gdiplus::Bitmap canvas(size, size, size * 4, PixelFormat32bppPARGB, static_cast<BYTE*>(bits));
        Gdiplus::Graphics graphics(&canvas);
        graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
        const auto s = static_cast<Gdiplus::REAL>(size);
        const bool ok = kind == Kind::OKButton;
        Gdiplus::Pen pen(ok ? Gdiplus::Color(255, 0, 128, 0) : Gdiplus::Color(255, 200, 0, 0), s * 0.15f);
        pen.SetLineJoin(Gdiplus::LineJoinRound);
        pen.SetStartCap(Gdiplus::LineCapRound);
        pen.SetEndCap(Gdiplus::LineCapRound);
        if (ok) {
            const Gdiplus::PointF check[] = {{s * 0.16f, s * 0.54f}, {s * 0.40f, s * 0.78f}, {s * 0.86f, s * 0.22f}};
            graphics.DrawLines(&pen, check, 3);
        } else {
            graphics.DrawLine(&pen, s * 0.22f, s * 0.22f, s * 0.78f, s * 0.78f);
            graphics.DrawLine(&pen, s * 0.78f, s * 0.22f, s * 0.22f, s * 0.78f);
        }
    }
    const HIMAGELIST list = ImageList_Create(size, size, ILC_COLOR32, 1, 0);
    ImageList_Add(list, bitmap, nullptr);
    DeleteObject(bitmap);
    return list;
}

// A picture centred in place, fitted into it; or, without one, its text.
void DrawPicture(HDC dc, RECT place, const Image* image, const std::wstring& text, Font font, UINT dpi)
{
    const int width = place.right - place.left;
    const int height = place.bottom - place.top;
    if (image != nullptr && image->width > 0 && image->height > 0) {
        const Size fitted = FittedSize({image->width, image->height}, {width, height});
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = image->width;
        info.bmiHeader.biHeight = -image->height; // rows from the top
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        SetStretchBltMode(dc, HALFTONE);
        SetBrushOrgEx(dc, 0, 0, nullptr);
        StretchDIBits(dc, place.left + (width - fitted.width) / 2, place.top + (height - fitted.height) / 2,
                      fitted.width, fitted.height, 0, 0, image->width, image->height, image->pixels.data(), &info,
                      DIB_RGB_COLORS, SRCCOPY);
        return;
    }
    if (text.empty()) {
        return;
    }
    const HGDIOBJ oldFont = SelectObject(dc, FontFor(font, dpi, true));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    // Centred in both directions: measured first, then placed.
    RECT measured = place;
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &measured,
              DT_CENTER | DT_WORDBREAK | DT_NOPREFIX | DT_CALCRECT);
    RECT shown = place;
    shown.top += std::max(0L, (height - (measured.bottom - measured.top)) / 2);
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &shown, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(dc, oldFont);
}

// A list view's row: its picture drawn over the blank one the list left.
LRESULT DrawRowPicture(const Widget* listView, const NMLVCUSTOMDRAW& draw)
{
    switch (draw.nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
        return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT:
        return CDRF_NOTIFYPOSTPAINT;
    case CDDS_ITEMPOSTPAINT: {
        const int row = static_cast<int>(draw.nmcd.dwItemSpec);
        RECT place{};
        place.left = LVIR_ICON;
        if (SendMessageW(listView->hwnd, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&place)) ==
            FALSE) {
            return CDRF_DODEFAULT;
        }
        const UINT dpi = DpiOf(listView->hwnd);
        RowPicture picture;
        Guarded([&] { picture = Notify::PictureOf(*listView->owner, row); });
        // Over the blank picture the list drew, which is black where a
        // picture leaves room or there is none.
        FillRect(draw.nmcd.hdc, &place, GetSysColorBrush(COLOR_WINDOW));
        const RECT inside{place.left + Scale(1, dpi), place.top + Scale(1, dpi), place.right - Scale(1, dpi),
                          place.bottom - Scale(1, dpi)};
        DrawPicture(draw.nmcd.hdc, inside, picture.image, Wide(picture.text), listView->font, dpi);
        return CDRF_DODEFAULT;
    }
    default:
        return CDRF_DODEFAULT;
    }
}

// The blank pictures that make a list view's rows as high as its pictures.
void MakePictureRows(Widget* listView)
{
    if (listView->rowPicture.width <= 0 || listView->rowPicture.height <= 0) {
        return;
    }
    const UINT dpi = DpiOf(listView->hwnd);
    const int width = Scale(listView->rowPicture.width + 2, dpi);
    const int height = Scale(listView->rowPicture.height + 2, dpi);
    const HIMAGELIST blank = ImageList_Create(width, height, ILC_COLOR32, 1, 0);
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    const HBITMAP bitmap = CreateBitmap(width, height, 1, 32, pixels.data());
    ImageList_Add(blank, bitmap, nullptr);
    DeleteObject(bitmap);
    SendMessageW(listView->hwnd, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(blank));
    if (listView->pictureRows != nullptr) {
        ImageList_Destroy(listView->pictureRows);
    }
    listView->pictureRows = blank;
}

// The user moved a list's selection; a note about the reading cannot be
// selected.
void UserSelected(Widget* list, int index)
{
    if (IsNotice(list, index)) {
        SendMessageW(list->hwnd, LB_SETCURSEL, static_cast<WPARAM>(list->selected), 0);
        return;
    }
    if (index == list->selected) {
        return;
    }
    list->selected = index;
    Guarded([&] { Notify::Select(*list->owner, index); });
}

void UserActivated(Widget* list, int index)
{
    if (index >= 0 && index < static_cast<int>(list->lines.size()) && !IsNotice(list, index)) {
        Guarded([&] { Notify::Activate(*list->owner, index); });
    }
}

int CurrentLine(const Widget* list)
{
    const LRESULT index = SendMessageW(list->hwnd, LB_GETCURSEL, 0, 0);
    return index == LB_ERR ? -1 : static_cast<int>(index);
}

void SelectByUser(Widget* list, int index)
{
    SendMessageW(list->hwnd, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
    UserSelected(list, index);
}

bool StartsWith(const std::wstring& text, const std::wstring& prefix)
{
    return text.size() >= prefix.size() &&
           CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, text.data(), static_cast<int>(prefix.size()),
                          prefix.data(), static_cast<int>(prefix.size())) == CSTR_EQUAL;
}

// Typing finds a line by its first letters; the same letter again goes on
// to the next line that starts with it.
void TypeAhead(Widget* list, wchar_t letter)
{
    const DWORD now = GetTickCount();
    if (now - list->typedAt > kTypingPauseMs) {
        list->typed.clear();
    }
    list->typedAt = now;
    const bool again = list->typed.size() == 1 && list->typed[0] == letter;
    if (!again) {
        list->typed += letter;
    }
    const int count = static_cast<int>(list->lines.size());
    const int current = CurrentLine(list);
    const int start = list->typed.size() == 1 ? current + 1 : std::max(current, 0);
    for (int step = 0; step < count; ++step) {
        const int index = (start + step) % count;
        if (!IsNotice(list, index) && StartsWith(Wide(list->lines[static_cast<size_t>(index)].text), list->typed)) {
            SelectByUser(list, index);
            return;
        }
    }
}

void ShowLineTip(Widget* list, int index)
{
    if (list->lineTip == nullptr || index == list->tipLine) {
        return;
    }
    list->tipLine = index;
    std::wstring tip = Wide(backend::LineHint(list, index));
    TOOLINFOW tool{};
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.hwnd = list->hwnd;
    tool.uId = kLineTool;
    tool.lpszText = tip.data();
    SendMessageW(list->lineTip, TTM_POP, 0, 0);
    SendMessageW(list->lineTip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
    SendMessageW(list->lineTip, TTM_ACTIVATE, tip.empty() ? FALSE : TRUE, 0);
}

void FitLineTip(Widget* list)
{
    if (list->lineTip == nullptr) {
        return;
    }
    TOOLINFOW tool{};
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.hwnd = list->hwnd;
    tool.uId = kLineTool;
    GetClientRect(list->hwnd, &tool.rect);
    SendMessageW(list->lineTip, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&tool));
}

HWND MakeLineTip(HWND list)
{
    const HWND tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                                     0, 0, 0, 0, list, nullptr, GetModuleHandleW(nullptr), nullptr);
    TOOLINFOW tool{};
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.uFlags = TTF_SUBCLASS;
    tool.hwnd = list;
    tool.uId = kLineTool;
    tool.lpszText = const_cast<wchar_t*>(L"");
    GetClientRect(list, &tool.rect);
    SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    SendMessageW(tip, TTM_ACTIVATE, FALSE, 0);
    return tip;
}

LRESULT CALLBACK ControlProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data)
{
    auto* widget = reinterpret_cast<Widget*>(data);
    if (message == WM_NCDESTROY) {
        RemoveWindowSubclass(hwnd, ControlProc, kSubclassId);
        Bind(hwnd, nullptr);
        widget->hwnd = nullptr;
        return DefSubclassProc(hwnd, message, wParam, lParam);
    }
    if (!IsList(widget)) {
        return DefSubclassProc(hwnd, message, wParam, lParam);
    }
    switch (message) {
    case WM_KEYDOWN:
        // With nothing selected, the first arrow key selects the first line
        // instead of only moving an invisible cursor.
        if ((wParam == VK_DOWN || wParam == VK_UP) && CurrentLine(widget) < 0 && !widget->lines.empty() &&
            !IsNotice(widget, 0)) {
            SelectByUser(widget, 0);
            return 0;
        }
        if (wParam == VK_RETURN) {
            UserActivated(widget, CurrentLine(widget));
            return 0;
        }
        break;
    case WM_CHAR:
        if (wParam >= 0x20) {
            TypeAhead(widget, static_cast<wchar_t>(wParam));
        }
        return 0;
    case WM_GETDLGCODE:
        return DefSubclassProc(hwnd, message, wParam, lParam) | DLGC_WANTCHARS | DLGC_WANTARROWS;
    case WM_MOUSEMOVE: {
        const LRESULT hit = SendMessageW(hwnd, LB_ITEMFROMPOINT, 0, lParam);
        ShowLineTip(widget, HIWORD(hit) != 0 ? -1 : static_cast<int>(LOWORD(hit)));
        break;
    }
    case WM_MOUSELEAVE:
        widget->tipLine = -1;
        break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        // The selection's colour tells whether the list has the focus.
        InvalidateRect(hwnd, nullptr, TRUE);
        break;
    case WM_SIZE:
        // The room for names changes with the scroll bar: shorten them anew.
        InvalidateRect(hwnd, nullptr, TRUE);
        FitLineTip(widget);
        break;
    default:
        break;
    }
    return DefSubclassProc(hwnd, message, wParam, lParam);
}

int NextControlId()
{
    static int next = 100;
    return ++next;
}

void FillDroppedWidth(Widget* combo)
{
    const UINT dpi = DpiOf(combo->hwnd);
    const MeasuringDC dc(FontFor(combo->font, dpi));
    int widest = 0;
    for (const DriveInfo& drive : combo->drives) {
        widest = std::max(widest, TextExtent(dc.Get(), Wide(drive.label)));
    }
    // The icon, the margins and the scroll bar the open list may have.
    const int frame = Scale(kIconSize + 2 + 4 + 8, dpi) + SystemMetric(SM_CXVSCROLL, dpi);
    SendMessageW(combo->hwnd, CB_SETDROPPEDWIDTH, static_cast<WPARAM>(widest + frame), 0);
}

// The glyph an OK or Cancel button shows before its caption, made for dpi.
void SetButtonGlyph(Widget* button, UINT dpi)
{
    if (button->glyph != nullptr) {
        ImageList_Destroy(button->glyph);
    }
    button->glyph = MakeGlyph(button->kind, dpi);
    BUTTON_IMAGELIST glyph{};
    glyph.himl = button->glyph;
    glyph.margin = {Scale(2, dpi), 0, 0, 0};
    glyph.uAlign = BUTTON_IMAGELIST_ALIGN_LEFT;
    SendMessageW(button->hwnd, BCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(&glyph));
}

// The font and the sizes within the control for dpi; place, the window's
// own, grows by the open list of a drop-down.
void SetFontAndSizes(Widget* widget, UINT dpi, RECT& place)
{
    const HWND hwnd = widget->hwnd;
    const HFONT font = FontFor(widget->font, dpi);
    switch (widget->kind) {
    case Kind::Button:
    case Kind::OKButton:
    case Kind::CancelButton:
        SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        if (widget->kind != Kind::Button) {
            SetButtonGlyph(widget, dpi);
        }
        break;
    case Kind::DirectoryList:
    case Kind::FileList:
        SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        SendMessageW(hwnd, LB_SETITEMHEIGHT, 0, Scale(widget->itemHeight, dpi));
        break;
    case Kind::DriveCombo:
        SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        SendMessageW(hwnd, CB_SETITEMHEIGHT, 0, Scale(kIconSize + 2, dpi));
        // The window's height is that of the open list; the box's own is set
        // through its item height (FitClosedDriveCombo).
        place.bottom = place.top + Scale(widget->bounds.height + (kIconSize + 2) * kDropLines, dpi);
        break;
    case Kind::ListView:
        SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        MakePictureRows(widget);
        for (size_t i = 0; i < widget->columns.size(); ++i) {
            SendMessageW(hwnd, LVM_SETCOLUMNWIDTH, i, Scale(widget->columns[i].width, dpi));
        }
        break;
    case Kind::ProgressBar:
        break;
    default:
        break;
    }
}

// The closed drive list as high as designed: its frame around the field.
void FitClosedDriveCombo(Widget* combo, UINT dpi)
{
    RECT box;
    GetWindowRect(combo->hwnd, &box);
    const auto field = static_cast<int>(SendMessageW(combo->hwnd, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0));
    const int frame = static_cast<int>(box.bottom - box.top) - field;
    SendMessageW(combo->hwnd, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1),
                 std::max(1, Scale(combo->bounds.height, dpi) - frame));
    FillDroppedWidth(combo);
}

// The window class and styles a control of a kind is made with.
struct ControlClass {
    const wchar_t* windowClass = kPanelClass;
    DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
    DWORD exStyle = 0;
};

ControlClass ControlClassOf(Kind kind)
{
    ControlClass made;
    switch (kind) {
    case Kind::Panel:
        made.style |= WS_CLIPCHILDREN;
        made.exStyle = WS_EX_CONTROLPARENT;
        break;
    case Kind::Bevel:
        made.windowClass = kBevelClass;
        made.style |= WS_DISABLED; // drawn only: the controls inside take the clicks
        break;
    case Kind::StaticText:
    case Kind::CentredText:
    case Kind::Picture:
        made.windowClass = kTextClass;
        break;
    case Kind::ProgressBar:
        made.windowClass = PROGRESS_CLASSW;
        break;
    case Kind::Button:
    case Kind::OKButton:
    case Kind::CancelButton:
        made.windowClass = WC_BUTTONW;
        made.style |= WS_TABSTOP | (kind == Kind::OKButton ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
        break;
    case Kind::DriveCombo:
        made.windowClass = WC_COMBOBOXW;
        made.style |= WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS;
        break;
    case Kind::DirectoryList:
    case Kind::FileList:
        made.windowClass = WC_LISTBOXW;
        made.style |= WS_TABSTOP | WS_VSCROLL | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT;
        made.exStyle = WS_EX_CLIENTEDGE;
        break;
    case Kind::ListView:
        made.windowClass = WC_LISTVIEWW;
        made.style |= WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER;
        made.exStyle = WS_EX_CLIENTEDGE;
        break;
    }
    return made;
}

// A bevel lies beneath the controls it frames, also those made after it,
// which come below it otherwise. The bevels are gathered first: moved while
// the siblings are walked, two of them would pass each other at the bottom
// for ever.
void PutBevelsBeneath(HWND control)
{
    std::vector<HWND> bevels;
    for (HWND sibling = GetWindow(control, GW_HWNDFIRST); sibling != nullptr;
         sibling = GetWindow(sibling, GW_HWNDNEXT)) {
        if (const Widget* other = WidgetOf(sibling); other != nullptr && other->kind == Kind::Bevel) {
            bevels.push_back(sibling);
        }
    }
    for (const HWND bevel : bevels) {
        SetWindowPos(bevel, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
}

} // namespace

bool ChildNotification(HWND, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    switch (message) {
    case WM_COMMAND: {
        Widget* child = WidgetOf(reinterpret_cast<HWND>(lParam));
        if (child == nullptr || child->owner == nullptr) {
            return false;
        }
        const UINT code = HIWORD(wParam);
        if (IsButton(child) && code == BN_CLICKED) {
            Guarded([&] { Notify::Click(*child->owner); });
        } else if (child->kind == Kind::DriveCombo && code == CBN_DROPDOWN) {
            // Cards come and go: the list is filled anew as it opens.
            Guarded([&] { Notify::PopupOpening(*child->owner); });
        } else if (child->kind == Kind::DriveCombo && code == CBN_SELENDOK) {
            const LRESULT index = SendMessageW(child->hwnd, CB_GETCURSEL, 0, 0);
            if (index != CB_ERR) {
                Guarded([&] { Notify::Choose(*child->owner, static_cast<int>(index)); });
            }
        } else if (IsList(child) && code == LBN_SELCHANGE) {
            UserSelected(child, CurrentLine(child));
        } else if (IsList(child) && code == LBN_DBLCLK) {
            UserActivated(child, CurrentLine(child));
        } else {
            return false;
        }
        result = 0;
        return true;
    }
    case WM_NOTIFY: {
        const auto& header = *reinterpret_cast<const NMHDR*>(lParam);
        Widget* child = WidgetOf(header.hwndFrom);
        if (child == nullptr || child->kind != Kind::ListView || child->owner == nullptr) {
            return false;
        }
        if (header.code == NM_CUSTOMDRAW && child->pictureRows != nullptr) {
            result = DrawRowPicture(child, *reinterpret_cast<const NMLVCUSTOMDRAW*>(lParam));
            return true;
        }
        if (header.code == LVN_ITEMACTIVATE) {
            const int row = reinterpret_cast<const NMITEMACTIVATE*>(lParam)->iItem;
            Guarded([&] { Notify::Activate(*child->owner, row); });
            result = 0;
            return true;
        }
        if (child->quiet || header.code != LVN_ITEMCHANGED) {
            return false;
        }
        const auto& change = *reinterpret_cast<const NMLISTVIEW*>(lParam);
        if ((change.uChanged & LVIF_STATE) != 0 && ((change.uNewState ^ change.uOldState) & LVIS_SELECTED) != 0) {
            const auto selected =
                static_cast<int>(SendMessageW(child->hwnd, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
            Guarded([&] { Notify::Select(*child->owner, selected); });
        }
        result = 0;
        return true;
    }
    case WM_DRAWITEM: {
        const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        const Widget* child = WidgetOf(item.hwndItem);
        if (IsList(child)) {
            DrawLine(child, item);
        } else if (child != nullptr && child->kind == Kind::DriveCombo) {
            DrawDrive(child, item);
        } else {
            return false;
        }
        result = TRUE;
        return true;
    }
    case WM_MEASUREITEM: {
        // Asked while the control is made; Layout sets the real heights.
        auto& item = *reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        if (item.CtlType != ODT_LISTBOX && item.CtlType != ODT_COMBOBOX) {
            return false;
        }
        item.itemHeight = static_cast<UINT>(Scale(kIconSize, SystemDpi()));
        result = TRUE;
        return true;
    }
    default:
        return false;
    }
}

void PaintOwn(Widget* widget, HDC dc)
{
    RECT area;
    GetClientRect(widget->hwnd, &area);
    FillRect(dc, &area, GetSysColorBrush(COLOR_BTNFACE));
    switch (widget->kind) {
    case Kind::Panel:
        if (!widget->plain) {
            DrawEdge(dc, &area, BDR_RAISEDINNER, BF_RECT);
        }
        break;
    case Kind::Bevel:
        DrawEdge(dc, &area, BDR_SUNKENOUTER, BF_RECT);
        break;
    case Kind::Picture: {
        FillRect(dc, &area, GetSysColorBrush(COLOR_WINDOW));
        DrawEdge(dc, &area, EDGE_SUNKEN, BF_RECT);
        const UINT dpi = DpiOf(widget->hwnd);
        const RECT inside{area.left + Scale(4, dpi), area.top + Scale(4, dpi), area.right - Scale(4, dpi),
                          area.bottom - Scale(4, dpi)};
        DrawPicture(dc, inside, widget->picture, widget->text, widget->font, dpi);
        break;
    }
    case Kind::StaticText:
    case Kind::CentredText: {
        const HGDIOBJ oldFont = SelectObject(dc, FontFor(widget->font, DpiOf(widget->hwnd)));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(IsWindowEnabled(widget->hwnd) ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
        // Lines break where the text says, never elsewhere: a text too long
        // for its line is shortened by the window that shows it.
        const UINT alignment = widget->kind == Kind::CentredText ? DT_CENTER : DT_LEFT;
        DrawTextW(dc, widget->text.c_str(), static_cast<int>(widget->text.size()), &area,
                  alignment | DT_TOP | DT_NOPREFIX | DT_EXPANDTABS);
        SelectObject(dc, oldFont);
        break;
    }
    default:
        break;
    }
}

void Layout(Widget* widget)
{
    if (widget == nullptr || widget->hwnd == nullptr || widget->window) {
        return;
    }
    const HWND hwnd = widget->hwnd;
    const UINT dpi = DpiOf(hwnd);
    RECT place = ScaledRect(widget->bounds, dpi);
    SetFontAndSizes(widget, dpi, place);
    if (widget->hasBounds) {
        SetWindowPos(hwnd, nullptr, place.left, place.top, place.right - place.left, place.bottom - place.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (widget->kind == Kind::DriveCombo && widget->hasBounds) {
        FitClosedDriveCombo(widget, dpi);
    }
    FitLineTip(widget);
    InvalidateRect(hwnd, nullptr, TRUE);
}

void UpdateHint(Widget* widget)
{
    const HWND top = GetAncestor(widget->hwnd, GA_ROOT);
    Widget* window = WidgetOf(top);
    if (window == nullptr || top == widget->hwnd) {
        return;
    }
    if (window->hints == nullptr) {
        window->hints = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX, 0, 0, 0, 0,
                                        top, nullptr, GetModuleHandleW(nullptr), nullptr);
        SendMessageW(window->hints, TTM_SETMAXTIPWIDTH, 0, Scale(600, DpiOf(top)));
    }
    TOOLINFOW tool{};
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = top;
    tool.uId = reinterpret_cast<UINT_PTR>(widget->hwnd);
    SendMessageW(window->hints, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    if (!widget->hint.empty()) {
        tool.lpszText = widget->hint.data();
        SendMessageW(window->hints, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
}

} // namespace tamberlin::ui::win32

namespace tamberlin::ui::backend {

using namespace win32;

Widget* CreateControl(Kind kind, Widget* parent, Control& owner)
{
    auto* widget = new Widget;
    widget->kind = kind;
    widget->owner = &owner;
    const HWND parentWindow = parent != nullptr ? parent->hwnd : nullptr;
    const auto id = reinterpret_cast<HMENU>(static_cast<INT_PTR>(NextControlId()));
    const ControlClass made = ControlClassOf(kind);
    const bool own =
        made.windowClass == kPanelClass || made.windowClass == kBevelClass || made.windowClass == kTextClass;
    widget->hwnd = CreateWindowExW(made.exStyle, made.windowClass, L"", made.style, 0, 0, 0, 0, parentWindow, id,
                                   GetModuleHandleW(nullptr), own ? widget : nullptr);
    if (!own) {
        Bind(widget->hwnd, widget);
        SetWindowSubclass(widget->hwnd, ControlProc, kSubclassId, reinterpret_cast<DWORD_PTR>(widget));
    }
    PutBevelsBeneath(widget->hwnd);
    if (kind == Kind::ProgressBar) {
        SendMessageW(widget->hwnd, PBM_SETRANGE32, 0, 100);
    }
    if (kind == Kind::ListView) {
        const LPARAM look = LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER | LVS_EX_LABELTIP;
        SendMessageW(widget->hwnd, LVM_SETEXTENDEDLISTVIEWSTYLE, static_cast<WPARAM>(look), look);
    }
    if (IsList(widget)) {
        widget->lineTip = MakeLineTip(widget->hwnd);
    }
    return widget;
}

void Destroy(Widget* widget)
{
    if (widget == nullptr) {
        return;
    }
    if (widget->lineTip != nullptr && IsWindow(widget->lineTip)) {
        DestroyWindow(widget->lineTip);
    }
    if (widget->hwnd != nullptr && IsWindow(widget->hwnd)) {
        DestroyWindow(widget->hwnd);
    }
    if (widget->glyph != nullptr) {
        ImageList_Destroy(widget->glyph);
    }
    if (widget->pictureRows != nullptr) {
        ImageList_Destroy(widget->pictureRows);
    }
    delete widget;
}

void SetBounds(Widget* widget, Rect bounds)
{
    if (widget == nullptr) {
        return;
    }
    widget->bounds = bounds;
    widget->hasBounds = true;
    Layout(widget);
}

void SetVisible(Widget* widget, bool visible)
{
    if (widget != nullptr && widget->hwnd != nullptr && !widget->window) {
        ShowWindow(widget->hwnd, visible ? SW_SHOWNA : SW_HIDE);
    }
}

bool IsShowing(Widget* widget) { return widget != nullptr && widget->hwnd != nullptr && IsWindowVisible(widget->hwnd); }

void SetEnabled(Widget* widget, bool enabled)
{
    if (widget != nullptr && widget->hwnd != nullptr) {
        EnableWindow(widget->hwnd, enabled ? TRUE : FALSE);
        InvalidateRect(widget->hwnd, nullptr, TRUE);
    }
}

void SetFocus(Widget* widget)
{
    if (widget == nullptr || widget->hwnd == nullptr) {
        return;
    }
    // Also where the window is not the active one: it takes the focus
    // back there when it is.
    if (Widget* window = WidgetOf(GetAncestor(widget->hwnd, GA_ROOT))) {
        window->lastFocus = widget->hwnd;
    }
    ::SetFocus(widget->hwnd);
}

bool HasFocus(Widget* widget)
{
    if (widget == nullptr || widget->hwnd == nullptr) {
        return false;
    }
    const HWND top = GetAncestor(widget->hwnd, GA_ROOT);
    const Widget* window = WidgetOf(top);
    if (GetActiveWindow() != top && window != nullptr) {
        return window->lastFocus == widget->hwnd;
    }
    return GetFocus() == widget->hwnd;
}

void SetTabOrder(const std::vector<Widget*>& order)
{
    // Tab follows the order of a container's child windows.
    HWND previous = HWND_TOP;
    for (Widget* widget : order) {
        if (widget != nullptr && widget->hwnd != nullptr) {
            SetWindowPos(widget->hwnd, previous, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
            previous = widget->hwnd;
        }
    }
}

void SetFont(Widget* widget, Font font)
{
    if (widget == nullptr) {
        return;
    }
    widget->font = font;
    Layout(widget);
}

void SetText(Widget* widget, const std::string& text)
{
    if (widget == nullptr || widget->hwnd == nullptr) {
        return;
    }
    if (widget->kind == Kind::StaticText || widget->kind == Kind::CentredText || widget->kind == Kind::Picture) {
        widget->text = Wide(text);
        InvalidateRect(widget->hwnd, nullptr, TRUE);
    } else if (IsButton(widget)) {
        SetWindowTextW(widget->hwnd, ButtonCaption(text).c_str());
    }
}

void SetHint(Widget* widget, const std::string& hint)
{
    if (widget == nullptr || widget->hwnd == nullptr) {
        return;
    }
    widget->hint = Wide(hint);
    UpdateHint(widget);
}

void SetProgress(Widget* widget, int position)
{
    if (widget != nullptr && widget->kind == Kind::ProgressBar) {
        SendMessageW(widget->hwnd, PBM_SETPOS, static_cast<WPARAM>(position), 0);
    }
}

void SetDrives(Widget* combo, const std::vector<DriveInfo>& drives, int selected)
{
    if (combo == nullptr || combo->kind != Kind::DriveCombo) {
        return;
    }
    combo->drives = drives;
    SendMessageW(combo->hwnd, CB_RESETCONTENT, 0, 0);
    for (const DriveInfo& drive : drives) {
        SendMessageW(combo->hwnd, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(drive.label).c_str()));
    }
    SendMessageW(combo->hwnd, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
    FillDroppedWidth(combo);
}

void SetLines(Widget* list, const std::vector<ListLine>& lines, int selected, int itemHeight)
{
    if (!IsList(list)) {
        return;
    }
    const HWND hwnd = list->hwnd;
    const LRESULT top = SendMessageW(hwnd, LB_GETTOPINDEX, 0, 0);
    SendMessageW(hwnd, WM_SETREDRAW, FALSE, 0);
    list->lines = lines;
    SendMessageW(hwnd, LB_RESETCONTENT, 0, 0);
    for (const ListLine& line : lines) {
        SendMessageW(hwnd, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(line.text).c_str()));
    }
    if (itemHeight != list->itemHeight) {
        list->itemHeight = itemHeight;
        SendMessageW(hwnd, LB_SETITEMHEIGHT, 0, Scale(itemHeight, DpiOf(hwnd)));
    }
    // A list read again stays where it was scrolled to.
    SendMessageW(hwnd, LB_SETTOPINDEX, static_cast<WPARAM>(top), 0);
    list->tipLine = -1;
    SelectLine(list, selected);
    SendMessageW(hwnd, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(hwnd, nullptr, TRUE);
}

void SelectLine(Widget* list, int selected)
{
    if (list == nullptr || list->hwnd == nullptr) {
        return;
    }
    if (IsList(list)) {
        const bool valid = selected >= 0 && selected < static_cast<int>(list->lines.size());
        list->selected = valid ? selected : -1;
        SendMessageW(list->hwnd, LB_SETCURSEL, static_cast<WPARAM>(list->selected), 0);
    } else if (list->kind == Kind::DriveCombo) {
        SendMessageW(list->hwnd, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
    } else if (list->kind == Kind::ListView) {
        list->quiet = true;
        LVITEMW state{};
        state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageW(list->hwnd, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&state));
        if (selected >= 0) {
            state.state = LVIS_SELECTED | LVIS_FOCUSED;
            SendMessageW(list->hwnd, LVM_SETITEMSTATE, static_cast<WPARAM>(selected), reinterpret_cast<LPARAM>(&state));
            SendMessageW(list->hwnd, LVM_ENSUREVISIBLE, static_cast<WPARAM>(selected), FALSE);
        }
        list->quiet = false;
    }
}

void SetColumns(Widget* listView, const std::vector<ListColumn>& columns)
{
    if (listView == nullptr || listView->kind != Kind::ListView) {
        return;
    }
    listView->columns = columns;
    const UINT dpi = DpiOf(listView->hwnd);
    for (size_t i = 0; i < columns.size(); ++i) {
        std::wstring title = Wide(columns[i].title);
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        column.pszText = title.data();
        column.cx = Scale(columns[i].width, dpi);
        column.iSubItem = static_cast<int>(i);
        SendMessageW(listView->hwnd, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&column));
    }
}

void SetRows(Widget* listView, const std::vector<ListView::Row>& rows, int selected)
{
    if (listView == nullptr || listView->kind != Kind::ListView) {
        return;
    }
    const HWND hwnd = listView->hwnd;
    listView->quiet = true;
    SendMessageW(hwnd, WM_SETREDRAW, FALSE, 0);
    SendMessageW(hwnd, LVM_DELETEALLITEMS, 0, 0);
    for (size_t r = 0; r < rows.size(); ++r) {
        for (size_t c = 0; c < rows[r].size() && c < listView->columns.size(); ++c) {
            std::wstring text = Wide(rows[r][c]);
            LVITEMW item{};
            item.mask = LVIF_TEXT | (c == 0 && listView->pictureRows != nullptr ? LVIF_IMAGE : 0u);
            item.iItem = static_cast<int>(r);
            item.iSubItem = static_cast<int>(c);
            item.pszText = text.data();
            item.iImage = 0; // the blank picture: the row's own is drawn over it
            SendMessageW(hwnd, c == 0 ? LVM_INSERTITEMW : LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
        }
    }
    listView->quiet = false;
    SelectLine(listView, selected);
    SendMessageW(hwnd, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(hwnd, nullptr, TRUE);
}

void SetRowPictureSize(Widget* listView, Size size)
{
    if (listView == nullptr || listView->kind != Kind::ListView) {
        return;
    }
    listView->rowPicture = size;
    MakePictureRows(listView);
}

void RedrawRow(Widget* listView, int row)
{
    if (listView != nullptr && listView->kind == Kind::ListView) {
        SendMessageW(listView->hwnd, LVM_REDRAWITEMS, static_cast<WPARAM>(row), static_cast<LPARAM>(row));
    }
}

std::pair<int, int> VisibleRows(Widget* listView)
{
    if (listView == nullptr || listView->kind != Kind::ListView) {
        return {0, 0};
    }
    const auto count = static_cast<int>(SendMessageW(listView->hwnd, LVM_GETITEMCOUNT, 0, 0));
    const auto top = static_cast<int>(SendMessageW(listView->hwnd, LVM_GETTOPINDEX, 0, 0));
    // Whole rows, and the one cut by the bottom edge.
    const auto page = static_cast<int>(SendMessageW(listView->hwnd, LVM_GETCOUNTPERPAGE, 0, 0)) + 1;
    return {top, std::max(0, std::min(page, count - top))};
}

void SetPicture(Widget* picture, const Image* image)
{
    if (picture != nullptr && picture->kind == Kind::Picture) {
        picture->picture = image;
        InvalidateRect(picture->hwnd, nullptr, TRUE);
    }
}

int TextWidth(Font font, const std::string& text)
{
    const UINT dpi = SystemDpi();
    const MeasuringDC dc(FontFor(font, dpi));
    const int width = TextExtent(dc.Get(), Wide(text));
    return (width * 96 + static_cast<int>(dpi) - 1) / static_cast<int>(dpi);
}

std::string ElideMiddle(Font font, const std::string& text, int width)
{
    const UINT dpi = SystemDpi();
    const MeasuringDC dc(FontFor(font, dpi));
    return Narrow(Elide(dc.Get(), Wide(text), Scale(width, dpi), true));
}

std::string ShownLine(Widget* widget, int index)
{
    if (widget == nullptr || widget->hwnd == nullptr) {
        return {};
    }
    if (widget->kind == Kind::DriveCombo) {
        return index >= 0 && index < static_cast<int>(widget->drives.size())
                   ? widget->drives[static_cast<size_t>(index)].label
                   : std::string();
    }
    if (!IsList(widget) || index < 0 || index >= static_cast<int>(widget->lines.size())) {
        return {};
    }
    const UINT dpi = DpiOf(widget->hwnd);
    RECT item;
    GetClientRect(widget->hwnd, &item);
    item.bottom = item.top + Scale(widget->itemHeight, dpi);
    const MeasuringDC dc(LineFont(widget, index, dpi));
    return Narrow(LayOutLine(widget, dc.Get(), index, item, dpi).shown);
}

std::string LineHint(Widget* widget, int index)
{
    if (widget == nullptr || index < 0) {
        return {};
    }
    if (widget->kind == Kind::DriveCombo) {
        return index < static_cast<int>(widget->drives.size()) ? widget->drives[static_cast<size_t>(index)].label
                                                               : std::string();
    }
    if (index >= static_cast<int>(widget->lines.size()) || IsNotice(widget, index)) {
        return {};
    }
    return widget->lines[static_cast<size_t>(index)].text;
}

int DropDownWidth(Widget* combo)
{
    if (combo == nullptr || combo->kind != Kind::DriveCombo) {
        return 0;
    }
    const auto width = static_cast<int>(SendMessageW(combo->hwnd, CB_GETDROPPEDWIDTH, 0, 0));
    return Unscale(width, DpiOf(combo->hwnd));
}

Rect ShownBounds(Widget* widget)
{
    RECT shown;
    GetWindowRect(widget->hwnd, &shown);
    MapWindowPoints(HWND_DESKTOP, GetParent(widget->hwnd), reinterpret_cast<POINT*>(&shown), 2);
    const UINT dpi = DpiOf(widget->hwnd);
    return {Unscale(shown.left, dpi), Unscale(shown.top, dpi), Unscale(shown.right - shown.left, dpi),
            Unscale(shown.bottom - shown.top, dpi)};
}

} // namespace tamberlin::ui::backend
