// Saves the camera-information section of a good X3F file as the
// camera-info file, which later restores splice into damaged files.
#pragma once

#include "core/FileSystem.h"
#include "core/JobRecord.h"

namespace tamberlin {

// Copies the section of InputPath's last "CAMF" directory entry to
// OutputPath, whole, and sets one outcome text in StatusText. On every
// outcome but "Camera info extracted" the camera-info file stays as it was.
void AcquireCamf(JobRecord& job, FileSystem& fs = RealFileSystem());

} // namespace tamberlin
