// Text, DPI and fonts for the Win32 backend.
#include <map>
#include <tuple>

#include "core/win32/WideText.h"
#include "ui/toolkit/Application.h"
#include "ui/toolkit/win32/Win32Backend.h"

namespace tamberlin::ui::win32 {

namespace {

// The per-monitor DPI functions came with Windows 10; on older systems the
// whole desktop has one DPI.
using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
using GetDpiForSystemFn = UINT(WINAPI*)();
using AdjustForDpiFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
using ParametersForDpiFn = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);
using MetricsForDpiFn = int(WINAPI*)(int, UINT);

const GetDpiForWindowFn getDpiForWindow = SystemFunction<GetDpiForWindowFn>(L"user32.dll", "GetDpiForWindow");
const GetDpiForSystemFn getDpiForSystem = SystemFunction<GetDpiForSystemFn>(L"user32.dll", "GetDpiForSystem");
const AdjustForDpiFn adjustForDpi = SystemFunction<AdjustForDpiFn>(L"user32.dll", "AdjustWindowRectExForDpi");
const ParametersForDpiFn parametersForDpi =
    SystemFunction<ParametersForDpiFn>(L"user32.dll", "SystemParametersInfoForDpi");
const MetricsForDpiFn metricsForDpi = SystemFunction<MetricsForDpiFn>(L"user32.dll", "GetSystemMetricsForDpi");

constexpr const wchar_t* kWidgetProperty = L"TamberlinWidget";

// The face of the system's message font (Segoe UI on Windows today).
std::wstring MessageFace()
{
    static const std::wstring face = [] {
        NONCLIENTMETRICSW metrics{};
        metrics.cbSize = sizeof metrics;
        const bool found = parametersForDpi != nullptr
                               ? parametersForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, SystemDpi())
                               : SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
        return found && metrics.lfMessageFont.lfFaceName[0] != 0 ? std::wstring(metrics.lfMessageFont.lfFaceName)
                                                                 : std::wstring(L"Segoe UI");
    }();
    return face;
}

} // namespace

std::wstring Wide(const std::string& text) { return tamberlin::win32::ShownWide(text); }

std::string Narrow(const std::wstring& text) { return tamberlin::win32::Utf8(text); }

Widget* WidgetOf(HWND hwnd)
{
    return hwnd != nullptr ? static_cast<Widget*>(GetPropW(hwnd, kWidgetProperty)) : nullptr;
}

void Bind(HWND hwnd, Widget* widget)
{
    if (widget != nullptr) {
        SetPropW(hwnd, kWidgetProperty, widget);
    } else {
        RemovePropW(hwnd, kWidgetProperty);
    }
}

UINT SystemDpi()
{
    if (getDpiForSystem != nullptr) {
        return getDpiForSystem();
    }
    const HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

UINT DpiOf(HWND hwnd)
{
    const UINT dpi = getDpiForWindow != nullptr && hwnd != nullptr ? getDpiForWindow(hwnd) : 0;
    return dpi != 0 ? dpi : SystemDpi();
}

RECT ScaledRect(Rect bounds, UINT dpi)
{
    // Edges rather than sizes, so that controls designed to touch still do.
    return {Scale(bounds.left, dpi), Scale(bounds.top, dpi), Scale(bounds.left + bounds.width, dpi),
            Scale(bounds.top + bounds.height, dpi)};
}

RECT FrameAround(RECT client, DWORD style, DWORD exStyle, bool menu, UINT dpi)
{
    if (adjustForDpi != nullptr) {
        adjustForDpi(&client, style, menu, exStyle, dpi);
    } else {
        AdjustWindowRectEx(&client, style, menu, exStyle);
    }
    return client;
}

int SystemMetric(int index, UINT dpi)
{
    return metricsForDpi != nullptr ? metricsForDpi(index, dpi) : GetSystemMetrics(index);
}

HFONT FontFor(Font font, UINT dpi, bool italic)
{
    static std::map<std::tuple<int, bool, bool, UINT>, HFONT> fonts;
    const auto key = std::make_tuple(font.pixelHeight, font.bold, italic, dpi);
    if (const auto it = fonts.find(key); it != fonts.end()) {
        return it->second;
    }
    LOGFONTW description{};
    // A negative height is the character's height, as the windows were designed.
    description.lfHeight = -Scale(font.pixelHeight, dpi);
    description.lfWeight = font.bold ? FW_BOLD : FW_NORMAL;
    description.lfItalic = italic ? TRUE : FALSE;
    description.lfCharSet = DEFAULT_CHARSET;
    description.lfQuality = DEFAULT_QUALITY;
    const std::wstring face = MessageFace();
    wcsncpy(description.lfFaceName, face.c_str(), LF_FACESIZE - 1);
    const HFONT created = CreateFontIndirectW(&description);
    fonts[key] = created;
    return created;
}

void Guarded(const std::function<void()>& action)
{
    try {
        action();
    } catch (const std::exception& error) {
        ShowException(error.what());
    } catch (...) {
        ShowException("An unexpected error occurred");
    }
}

} // namespace tamberlin::ui::win32
