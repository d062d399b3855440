// Which camera information a restore splices into a file that lost its
// own, and what the user is told when none fits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/job/CameraInfoLocation.h"
#include "core/files/IoFailure.h"
#include "core/files/FileSystem.h"

namespace tamberlin {

// The failure dialog's two lines, shown when a restore needs camera
// information and none has been saved: the desktop program's FailBox and the
// command line's standard error both say them.
inline constexpr std::string_view kNoCameraInfoHeadline = "File restore failed. - No Camera info.";
inline constexpr std::string_view kNoCameraInfoAdvice =
    "Use  Acquire | Camera info to obtain valid info from a known good file, then retry.";

// The failure dialog's first line for the camera information missing: the
// line above, naming the camera where the file names one, or the file that
// is not camera information.
std::string CameraInfoHeadline(const CameraInfoProblem& problem);
// Whose camera information to acquire: "a SIGMA DP2", or "the same camera"
// when the file names none.
std::string CameraToAcquireFrom(const CameraInfoProblem& problem);

// The size of the camera-information section that camfFile holds, or why it
// cannot be spliced in: it cannot be opened (Missing), it does not begin as
// a camera-information section does (NotCameraInfo), or the disk failed
// while its header was read (unreadable: a failing disk says nothing of
// what the file holds).
struct MeasuredCameraInfo {
    std::optional<uint64_t> size;
    CameraInfoProblem::Kind fault = CameraInfoProblem::Kind::Missing;
    std::optional<IoFailure> unreadable;
};
MeasuredCameraInfo MeasureCameraInfo(const std::string& camfFile, FileSystem& fs);

// The camera-info file for a file that names model (empty: names none):
// where source keeps each model's apart, that model's; the camera-info file
// itself for a file that names none, and for every file while no model's
// own is kept (unknownCamera then tells that it may be another camera's);
// else nothing, with the problem to tell.
struct ChosenCameraInfo {
    std::string file; // empty when none fits
    bool unknownCamera = false;
};
ChosenCameraInfo ChooseCameraInfo(const CameraInfoSource& source, const std::string& model, FileSystem& fs);

} // namespace tamberlin
