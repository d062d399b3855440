// Saves the camera-information section of a good X3F file as the
// camera-info file, which later restores splice into damaged files.
#pragma once

#include "core/FileSystem.h"
#include "core/JobRecord.h"
#include "core/Outcome.h"

namespace tamberlin {

// Copies the section of InputPath's last "CAMF" directory entry to
// OutputPath, whole, and sets the outcome's text in StatusText. On every
// outcome but CameraInfoExtracted the camera-info file stays as it was.
Outcome AcquireCamf(JobRecord& job, FileSystem& fs);

} // namespace tamberlin
