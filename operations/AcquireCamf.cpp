#include "operations/AcquireCamf.h"

#include "core/X3FContainer.h"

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
    // end of the file would replace a good camera-info file with a broken one.
    if (uint64_t{walk.Offset} + walk.Length > FileLength(input)) {
        return Outcome::CorruptFile;
    }
    return Outcome::CameraInfoExtracted;
}

Outcome SaveCameraInfo(InputFile& input, const WalkResult& walk, const std::string& camfPath, FileSystem& fs)
{
    OutputFile output(fs);
    if (!output.Open(camfPath, input)) {
        return Outcome::WriteError;
    }
    input.Seek(walk.Offset);
    if (CopyBytes(input, output, walk.Length) != walk.Length && !output.Failed()) {
        // The file shrank while it was read: never save part of a section.
        return Outcome::ReadError;
    }
    return CommitOutput(input, output).value_or(Outcome::CameraInfoExtracted);
}

} // namespace

Outcome AcquireCamf(JobRecord& job, FileSystem& fs)
{
    InputFile input(fs);
    WalkResult walk;
    Outcome outcome = FindCameraInfo(input, job.InputPath, walk);
    if (outcome == Outcome::CameraInfoExtracted) {
        outcome = SaveCameraInfo(input, walk, job.OutputPath, fs);
    }
    SetStatus(job, outcome);
    return outcome;
}

} // namespace tamberlin
