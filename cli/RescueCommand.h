// tamberlin-cli rescue: a card read through, one line per file found, and
// the count line last.
#pragma once

#include <string>

#include "core/files/FileSystem.h"

namespace tamberlin::cli {

// The rescue's help beyond its options: what each line means, and the exit
// status.
extern const char* const kRescueHelp;

// Rescues source into outFolder; returns the exit status.
int RescueCommand(const std::string& source, const std::string& outFolder, const std::string& camfFile,
                  const std::string& likeFile, FileSystem& fs);

} // namespace tamberlin::cli
