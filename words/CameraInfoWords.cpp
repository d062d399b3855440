#include "words/CameraInfoWords.h"

#include "core/files/Paths.h"

namespace tamberlin {

std::string CamerasOf(Generation generation)
{
    switch (generation) {
    case Generation::Sd9ToSd14:
        return "an SD9, SD10 or SD14";
    case Generation::TrueEngine:
        return "a DP1, DP2 or SD15";
    case Generation::Merrill:
        return "an SD1 or a Merrill";
    case Generation::DpQuattro:
        return "a dp Quattro";
    case Generation::SdQuattro:
        return "an sd Quattro";
    case Generation::SdQuattroH:
        return "an sd Quattro H";
    case Generation::Quattro:
        return "a Quattro";
    case Generation::Unknown:
        break;
    }
    return {};
}

std::string CamfTypeOwner(uint32_t type)
{
    const std::string number = " (type " + std::to_string(type) + ")";
    switch (type) {
    case 2:
        return "an SD9, SD10 or SD14's" + number;
    case 4:
        return "a DP1, DP2, SD15, SD1 or Merrill's" + number;
    case 5:
        return "a Quattro's" + number;
    default:
        return "of no known camera" + number;
    }
}

std::string CamfMismatchText(const CamfMismatch& mismatch)
{
    return "it is " + CamfTypeOwner(mismatch.camfType) + ", and the photo is from " + CamerasOf(mismatch.generation) +
           ", which writes type " + std::to_string(CamfTypeOf(mismatch.generation));
}

std::string CameraInfoHeadline(const CameraInfoProblem& problem)
{
    if (problem.kind == CameraInfoProblem::Kind::NotCameraInfo) {
        return "File restore failed. - " + std::string(LastPathComponent(problem.file)) + " holds no Camera info.";
    }
    if (problem.kind == CameraInfoProblem::Kind::OtherGeneration) {
        return "File restore failed. - The Camera info in " + std::string(LastPathComponent(problem.file)) +
               " is of another camera: " + CamfMismatchText(problem.mismatch) + ".";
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
