// tamberlin-cli's work, apart from its process, so that the tests can run it
// on a file system of their own.
#pragma once

#include <string>
#include <vector>

#include "core/files/FileSystem.h"

namespace tamberlin {

// Runs the command line's arguments (after the program's name) on fs;
// returns the exit status: 0 when every input succeeded, 1 when any failed
// (running out of memory, or failing to write to standard output,
// included), 2 for a usage error.
int RunCli(const std::vector<std::string>& arguments, FileSystem& fs);

} // namespace tamberlin
