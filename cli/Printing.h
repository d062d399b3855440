// What tamberlin-cli prints, and the exit statuses it ends with: shared by
// its commands.
#pragma once

#include <string>
#include <string_view>

namespace tamberlin::cli {

inline constexpr int kAllSucceeded = 0;
inline constexpr int kSomeFailed = 1;
inline constexpr int kUsageError = 2;

// Writes to standard output at once, so that a script sees each outcome as
// it comes; remembers a failure.
void Print(const std::string& text);
void PrintError(const std::string& text);
void PrintLine(const std::string& line);
// A path as an outcome line shows it: with the platform's separators, and
// unchanged otherwise, unless it holds a control character (a line break, a
// tab, an escape), which would break the line or the terminal; then quoted
// as ls quotes it on a terminal, a shell word that gives the path back:
// 'new'$'\n''line.X3F'.
std::string ShownPath(std::string_view path);

// An input's line: its path as shown, ": " and the outcome's text.
void PrintOutcome(const std::string& path, std::string_view text);

// Whether something printed did not reach standard output since the last
// StartPrinting: a full disk or a closed pipe behind it must not pass for
// success.
void StartPrinting();
bool OutputLost();

} // namespace tamberlin::cli
