// What the user is told about camera information: what is missing when a
// restore needs some, and which camera's an acquire saved.
#pragma once

#include <string>
#include <string_view>

#include "core/job/CameraInfoLocation.h"
#include "operations/AcquireCamf.h"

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

// A generation's cameras, as a sentence names them: "an SD9, SD10 or
// SD14", "a dp Quattro"; empty for Unknown.
std::string CamerasOf(Generation generation);
// Whose camera information of a type is: "a Quattro's (type 5)".
std::string CamfTypeOwner(uint32_t type);
// Camera information that does not fit a file, the two named: "it is a
// Quattro's (type 5), and the photo is from an SD9, SD10 or SD14, which
// writes type 2".
std::string CamfMismatchText(const CamfMismatch& mismatch);

// Which camera's information was saved, for the line after "Camera info
// extracted": "SIGMA SD10", and what it replaced as the last acquired.
std::string AcquiredCamera(const AcquireResult& result);
std::string ReplacedCamera(const AcquireResult& result); // empty when it replaced no other camera's

} // namespace tamberlin
