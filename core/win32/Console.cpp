// The command line and the standard streams of a console program: arguments
// in UTF-16, output shown on a console as the characters it holds, and
// UTF-8 with CR LF line ends in a pipe or a file.
#include "core/Platform.h"
#include "core/win32/WideText.h"
#include "core/win32/Windows.h"

#include <shellapi.h>

namespace tamberlin {

namespace {

bool WriteAll(HANDLE out, const char* bytes, size_t size)
{
    while (size > 0) {
        DWORD written = 0;
        const DWORD ask = size < (1u << 20) ? static_cast<DWORD>(size) : (1u << 20);
        if (!WriteFile(out, bytes, ask, &written, nullptr) || written == 0) {
            return false;
        }
        bytes += written;
        size -= written;
    }
    return true;
}

} // namespace

std::vector<std::string> ProgramArguments(int, char**)
{
    std::vector<std::string> arguments;
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 1; wide != nullptr && i < count; ++i) {
        arguments.push_back(win32::Utf8(wide[i]));
    }
    LocalFree(wide);
    return arguments;
}

bool StandardErrorIsTerminal()
{
    // A line is rewritten with a carriage return and spaces, which every
    // console takes as it is, with or without escape codes.
    const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    return err != nullptr && err != INVALID_HANDLE_VALUE && GetConsoleMode(err, &mode) &&
           (mode & ENABLE_PROCESSED_OUTPUT) != 0;
}

bool WriteStandard(StandardStream stream, std::string_view text)
{
    const HANDLE out = GetStdHandle(stream == StandardStream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    if (out == nullptr || out == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD mode = 0;
    if (GetConsoleMode(out, &mode)) {
        // The console takes characters, whatever its code page.
        const std::optional<std::wstring> wide = win32::Wide(text);
        const std::wstring shown = wide ? *wide : std::wstring(text.begin(), text.end());
        for (size_t done = 0; done < shown.size();) {
            const size_t left = shown.size() - done;
            DWORD written = 0;
            const DWORD ask = left < 8192 ? static_cast<DWORD>(left) : 8192;
            if (!WriteConsoleW(out, shown.data() + done, ask, &written, nullptr) || written == 0) {
                return false;
            }
            done += written;
        }
        return true;
    }
    std::string lines;
    lines.reserve(text.size() + text.size() / 16);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) {
            lines += '\r';
        }
        lines += text[i];
    }
    return WriteAll(out, lines.data(), lines.size());
}

} // namespace tamberlin
