#include "core/win32/WideText.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "core/win32/Windows.h"

namespace tamberlin::win32 {

namespace {

void PutUtf8(std::string& out, uint32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

bool IsHighSurrogate(uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Paths this long may need the long form: a folder's own name must leave room
// for an 8.3 name inside it, so the usual limit for folders is 248.
constexpr size_t kLongPath = 248;

// Absolute: from a drive's root (C:\...) or a server's share (\\server\...).
bool IsAbsolute(std::wstring_view path)
{
    auto separator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
    return (path.size() >= 3 && path[1] == L':' && separator(path[2])) ||
           (path.size() >= 2 && separator(path[0]) && separator(path[1]));
}

} // namespace

std::string Utf8(std::wstring_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const uint32_t unit = static_cast<uint16_t>(text[i]);
        if (IsHighSurrogate(unit) && i + 1 < text.size() && IsLowSurrogate(static_cast<uint16_t>(text[i + 1]))) {
            const uint32_t low = static_cast<uint16_t>(text[++i]);
            PutUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        } else {
            PutUtf8(out, unit);
        }
    }
    return out;
}

namespace {

// The one sequence at text[i], its code point and length; nothing when the
// bytes there are no UTF-8 (a surrogate's own three bytes are taken).
std::optional<std::pair<uint32_t, size_t>> DecodeAt(std::string_view text, size_t i)
{
    const auto lead = static_cast<uint8_t>(text[i]);
    size_t length = 0;
    uint32_t code = 0;
    uint32_t smallest = 0;
    if (lead < 0x80) {
        return std::pair<uint32_t, size_t>{lead, 1};
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1Fu;
        smallest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0Fu;
        smallest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07u;
        smallest = 0x10000;
    } else {
        return std::nullopt;
    }
    if (length > text.size() - i) {
        return std::nullopt;
    }
    for (size_t k = 1; k < length; ++k) {
        const auto next = static_cast<uint8_t>(text[i + k]);
        if ((next & 0xC0) != 0x80) {
            return std::nullopt;
        }
        code = (code << 6) | (next & 0x3Fu);
    }
    if (code < smallest || code > 0x10FFFF) {
        return std::nullopt;
    }
    return std::pair<uint32_t, size_t>{code, length};
}

// With replace, a byte that is no UTF-8 becomes U+FFFD; without, the whole
// text fails.
std::optional<std::wstring> Decode(std::string_view text, bool replace)
{
    std::wstring out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const auto decoded = DecodeAt(text, i);
        if (!decoded) {
            if (!replace) {
                return std::nullopt;
            }
            out += L'\uFFFD';
            ++i;
            continue;
        }
        const auto [code, length] = *decoded;
        if (code >= 0x10000) {
            out += static_cast<wchar_t>(0xD800 + ((code - 0x10000) >> 10));
            out += static_cast<wchar_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            out += static_cast<wchar_t>(code);
        }
        i += length;
    }
    return out;
}

} // namespace

std::optional<std::wstring> Wide(std::string_view text) { return Decode(text, false); }

std::wstring ShownWide(std::string_view text) { return *Decode(text, true); }

std::optional<std::wstring> SystemPath(std::string_view path)
{
    std::optional<std::wstring> wide = Wide(path);
    // A NUL would cut the name short: the system would open another file.
    if (!wide || wide->find(L'\0') != std::wstring::npos) {
        return std::nullopt;
    }
    if (wide->starts_with(L"\\\\?\\")) {
        return wide;
    }
    // Both separators mean the same to Windows; the backslash alone means it
    // everywhere: Wine takes "/photos/a.X3F" for a path of the Unix host,
    // where Windows takes it for \photos\a.X3F on the current drive.
    std::replace(wide->begin(), wide->end(), L'/', L'\\');
    if (wide->size() < kLongPath && IsAbsolute(*wide)) {
        return wide;
    }
    // A relative path is as long as the folder it is read in makes it. The
    // long form is taken as it is written: no '/', no "..", no relative
    // parts; the system's own reading of the path makes it so.
    const DWORD needed = GetFullPathNameW(wide->c_str(), 0, nullptr, nullptr);
    if (needed == 0) {
        return std::nullopt;
    }
    std::wstring full(needed, L'\0');
    const DWORD length = GetFullPathNameW(wide->c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed) {
        return std::nullopt;
    }
    full.resize(length);
    if (full.size() < kLongPath) {
        return wide; // short enough as it is: the system reads it as always (NUL, CON, ...)
    }
    if (full.starts_with(L"\\\\.\\") || full.starts_with(L"\\\\?\\")) {
        return full; // a device, or already long
    }
    if (full.starts_with(L"\\\\")) {
        return L"\\\\?\\UNC\\" + full.substr(2);
    }
    return L"\\\\?\\" + full;
}

} // namespace tamberlin::win32
