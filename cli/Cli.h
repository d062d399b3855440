// tamberlin-cli's work, apart from its process, so that the tests can run it
// on a file system of their own.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/files/FileSystem.h"

namespace tamberlin {

// Runs the command line's arguments (after the program's name) on fs;
// returns the exit status: 0 when every input succeeded, 1 when any failed
// (running out of memory, or failing to write to standard output,
// included), 2 for a usage error.
int RunCli(const std::vector<std::string>& arguments, FileSystem& fs);

// A path as an outcome line shows it: with the platform's separators, and
// unchanged otherwise, unless it holds a control character (a line break, a
// tab, an escape), which would break the line or the terminal; then quoted
// as ls quotes it on a terminal, a shell word that gives the path back:
// 'new'$'\n''line.X3F'.
std::string ShownPath(std::string_view path);

} // namespace tamberlin
