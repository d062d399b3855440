#include "cli/Printing.h"

#include <algorithm>

#include "core/files/Paths.h"
#include "core/Platform.h"

namespace tamberlin::cli {

namespace {

bool outputLost = false;

// A control character as a C escape inside $'...': by its name where it has
// one, else by its octal code.
std::string Escaped(char c)
{
    switch (c) {
    case '\a':
        return "\\a";
    case '\b':
        return "\\b";
    case '\t':
        return "\\t";
    case '\n':
        return "\\n";
    case '\v':
        return "\\v";
    case '\f':
        return "\\f";
    case '\r':
        return "\\r";
    default:
        break;
    }
    const auto code = static_cast<unsigned char>(c);
    return {'\\', static_cast<char>('0' + (code >> 6)), static_cast<char>('0' + ((code >> 3) & 7)),
            static_cast<char>('0' + (code & 7))};
}

} // namespace

void Print(const std::string& text)
{
    if (!WriteStandard(StandardStream::Output, text)) {
        outputLost = true;
    }
}

void PrintError(const std::string& text) { WriteStandard(StandardStream::Error, text); }

void PrintLine(const std::string& line) { Print(line + '\n'); }

std::string ShownPath(std::string_view given)
{
    const std::string native = WithNativeSeparators(given);
    const std::string_view path = native;
    const auto isControl = [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; };
    if (std::none_of(path.begin(), path.end(), isControl)) {
        return native;
    }
    // Runs of ordinary bytes in single quotes, each single quote as '\'';
    // runs of control characters as $'...' with their C escapes.
    std::string shown = "'";
    bool escaping = false;
    for (const char c : path) {
        if (isControl(c)) {
            if (!escaping) {
                shown += "'$'";
                escaping = true;
            }
            shown += Escaped(c);
            continue;
        }
        if (escaping) {
            shown += "''";
            escaping = false;
        }
        if (c == '\'') {
            shown += "'\\''";
        } else {
            shown += c;
        }
    }
    shown += "'";
    return shown;
}

void PrintOutcome(const std::string& path, std::string_view text)
{
    PrintLine(ShownPath(path) + ": " + std::string(text));
}

void StartPrinting() { outputLost = false; }

bool OutputLost() { return outputLost; }

} // namespace tamberlin::cli
