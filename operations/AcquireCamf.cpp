#include "operations/AcquireCamf.h"

#include "core/job/CameraInfoLocation.h"
#include "core/x3f/PropertySection.h"
#include "core/x3f/X3FContainer.h"

namespace tamberlin {

namespace {

// The section to save, or why there is none.
Outcome FindCameraInfo(InputFile& input, const std::string& path, WalkResult& walk)
{
    walk = WalkDirectory(input, path, IsCamfEntry);
    if (walk.Status) {
        return *walk.Status;
    }
    if (walk.Length == 0) {
        return Outcome::CamfNotFound;
    }
    // Every later restore splices this file in: a section that runs past the
    // end of the file, or that is not camera information, would replace a
    // good camera-info file with a broken one.
    if (uint64_t{walk.Offset} + walk.Length > FileLength(input) || walk.Length < CamfHeaderSize) {
        return Outcome::CorruptFile;
    }
    uint8_t identifier[4] = {};
    input.Seek(walk.Offset);
    if (input.Read(identifier, sizeof identifier) != sizeof identifier) {
        return Outcome::ReadError;
    }
    if (identifier[0] != 'S' || identifier[1] != 'E' || identifier[2] != 'C' || identifier[3] != SectionCamf) {
        return Outcome::CorruptFile;
    }
    return Outcome::CameraInfoExtracted;
}

// The camera the good file's property section names, or empty.
std::string CameraModel(const std::string& path, FileSystem& fs)
{
    InputFile input(fs);
    const WalkResult walk = WalkDirectory(input, path, IsPropertiesEntry);
    if (walk.Status || walk.Length == 0) {
        return {};
    }
    return CameraModelAt(input, walk.Offset, walk.Length);
}

Outcome SaveCameraInfo(InputFile& input, const WalkResult& walk, const std::string& camfPath, FileSystem& fs,
                       IoFailure& why)
{
    OutputFile output(fs);
    if (!output.Open(camfPath, input)) {
        why = output.Failure();
        return Outcome::WriteError;
    }
    input.Seek(walk.Offset);
    if (CopyBytes(input, output, walk.Length) != walk.Length && !output.Failed()) {
        // The file shrank while it was read: never save part of a section.
        why = input.Failed() ? input.Failure() : IoFailure{IoProblem::InputChanged, {}};
        return Outcome::ReadError;
    }
    const Outcome outcome = CommitOutput(input, output).value_or(Outcome::CameraInfoExtracted);
    why = WhyFailed(outcome, input, output);
    return outcome;
}

} // namespace

AcquireResult AcquireCamf(JobRecord& job, FileSystem& fs, bool byModel)
{
    AcquireResult result;
    InputFile input(fs);
    WalkResult walk;
    IoFailure why;
    result.outcome = FindCameraInfo(input, job.InputPath, walk);
    if (result.outcome == Outcome::ReadError) {
        why = input.Failed() ? input.Failure() : IoFailure{IoProblem::InputChanged, {}};
    }
    if (result.outcome == Outcome::CameraInfoExtracted) {
        result.model = CameraModel(job.InputPath, fs);
        const std::string own = byModel ? CameraInfoFileForModel(job.OutputPath, result.model) : std::string();
        if (byModel) {
            const std::optional<std::string> before = CameraOfCameraInfo(fs, job.OutputPath);
            if (before && (before->empty() || *before != ModelFileName(result.model))) {
                result.replaced = *before;
            }
        }
        // The model's own first: the camera-info file then never holds a
        // camera whose own file is missing.
        if (!own.empty()) {
            result.outcome = SaveCameraInfo(input, walk, own, fs, why);
        }
        if (result.outcome == Outcome::CameraInfoExtracted) {
            result.outcome = SaveCameraInfo(input, walk, job.OutputPath, fs, why);
        }
    }
    SetStatus(job, result.outcome, why);
    return result;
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
