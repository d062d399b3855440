// Saves the camera-information section of a good X3F file as the
// camera-info file, which later restores splice into damaged files.
#pragma once

#include <optional>
#include <string>

#include "core/files/FileSystem.h"
#include "core/job/JobRecord.h"
#include "core/Outcome.h"
#include "core/x3f/X3FGenerations.h"

namespace tamberlin {

struct AcquireResult {
    Outcome outcome = Outcome::FileNotFound;
    std::string model; // the camera the good file names; empty when it names none
    // CorruptFile: the file's camera information is not of the type its
    // generation's cameras write.
    std::optional<CamfMismatch> mismatch;
    // What the camera-info file held before, when it was another camera's:
    // that camera's model, or empty for a camera that cannot be told.
    std::optional<std::string> replaced;
};

// Copies the section of InputPath's last "CAMF" directory entry to
// OutputPath, whole, and sets the outcome's text in StatusText. With byModel
// (OutputPath is the program's own camera-info file), it is also kept as its
// camera model's own, beside OutputPath (GoodPhotoStore::Save): the model
// its property section names, else its preview's Exif. A section that is
// not camera information, or not of the type the file's generation writes,
// is CorruptFile. On every outcome but CameraInfoExtracted the camera-info
// files stay as they were.
AcquireResult AcquireCamf(JobRecord& job, FileSystem& fs, bool byModel = false);

} // namespace tamberlin
