#include "words/CameraInfoWords.h"

#include "core/files/Paths.h"

namespace tamberlin {

std::string CameraInfoHeadline(const CameraInfoProblem& problem)
{
    if (problem.kind == CameraInfoProblem::Kind::NotCameraInfo) {
        return "File restore failed. - " + std::string(LastPathComponent(problem.file)) + " holds no Camera info.";
    }
    if (problem.model.empty()) {
        return std::string(kNoCameraInfoHeadline);
    }
    return "File restore failed. - No Camera info for the " + problem.model + ".";
}

std::string CameraToAcquireFrom(const CameraInfoProblem& problem)
{
    return problem.model.empty() ? "the same camera" : "a " + problem.model;
}

std::string AcquiredCamera(const AcquireResult& result)
{
    return result.model.empty() ? "the file names no camera" : result.model;
}

std::string ReplacedCamera(const AcquireResult& result)
{
    if (!result.replaced) {
        return {};
    }
    return result.replaced->empty() ? "replaces the camera info of an unknown camera"
                                    : "replaces the " + *result.replaced + "'s as the last acquired";
}

} // namespace tamberlin
