// Rebuilds a damaged X3F file from the sections that can still be found in
// it, without trusting its own directory.
#pragma once

#include <string>

#include "core/FileSystem.h"
#include "core/JobRecord.h"
#include "core/OperationHooks.h"

namespace tamberlin {

inline constexpr std::string_view kScanningCaption = "Scanning File";
inline constexpr std::string_view kCopyingCaption = "Copying file segments";

// Writes OutputPath: InputPath's bytes up to its last directory identifier,
// the camera-info file camfFile when the kept bytes hold no camera
// information, and a new directory listing every section identifier found in
// the kept bytes. Progress goes to the hooks. When camera information is
// needed and camfFile cannot be opened, shows the failure dialog, sets
// skipResult and leaves StatusText and the disk as they were; otherwise sets
// one outcome text in StatusText.
void RestoreX3F(JobRecord& job, const std::string& camfFile, bool& skipResult, OperationHooks& hooks,
                FileSystem& fs = RealFileSystem());

} // namespace tamberlin
