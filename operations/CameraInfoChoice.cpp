#include "operations/CameraInfoChoice.h"

#include "core/files/FileAccess.h"
#include "core/files/Paths.h"
#include "core/x3f/X3FContainer.h"

namespace tamberlin {

MeasuredCameraInfo MeasureCameraInfo(const std::string& camfFile, FileSystem& fs)
{
    MeasuredCameraInfo measured;
    InputFile probe(fs);
    if (!probe.Open(camfFile)) {
        return measured;
    }
    // A file of anything else would be spliced in as the photo's camera
    // information and break it for every reader.
    uint8_t header[CamfHeaderSize] = {};
    probe.Seek(0);
    if (FileLength(probe) >= CamfHeaderSize && probe.Read(header, sizeof header) != sizeof header) {
        measured.unreadable = probe.Failure();
    } else if (FileLength(probe) < CamfHeaderSize || header[0] != 'S' || header[1] != 'E' || header[2] != 'C' ||
               header[3] != SectionCamf) {
        measured.fault = CameraInfoProblem::Kind::NotCameraInfo;
    } else {
        measured.size = FileLength(probe);
    }
    return measured;
}

ChosenCameraInfo ChooseCameraInfo(const CameraInfoSource& source, const std::string& model, FileSystem& fs)
{
    // A model that gives no name to keep its information under is as good
    // as none.
    const std::string own = source.byModel ? CameraInfoFileForModel(source.file, model) : std::string();
    if (own.empty()) {
        return {source.file, false};
    }
    if (fs.FileExists(own)) {
        return {own, false};
    }
    if (!AnyModelSaved(fs, source.file) && fs.FileExists(source.file)) {
        return {source.file, true};
    }
    return {};
}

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

} // namespace tamberlin
