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
// An input's line: its path as shown, ": " and the outcome's text.
void PrintOutcome(const std::string& path, std::string_view text);

// Whether something printed did not reach standard output since the last
// StartPrinting: a full disk or a closed pipe behind it must not pass for
// success.
void StartPrinting();
bool OutputLost();

} // namespace tamberlin::cli
