#include "operations/AcquireCamf.h"

#include "core/Paths.h"
#include "core/X3FContainer.h"

namespace tamberlin {

void AcquireCamf(JobRecord& job, FileSystem& fs)
{
    InputFile input(fs);
    const WalkResult walk = WalkDirectory(input, job.InputPath, IsCamfEntry);
    if (!walk.Status.empty()) {
        SetStatus(job, walk.Status);
        return;
    }
    if (walk.Length == 0) {
        SetStatus(job, Outcome::CamfNotFound);
        return;
    }
    // Every later restore splices this file in: a section that runs past the
    // end of the file would replace a good camera-info file with a broken one.
    if (uint64_t{walk.Offset} + walk.Length > input.FileLength()) {
        SetStatus(job, Outcome::CorruptFile);
        return;
    }
    const std::string folder(SplitPath(job.OutputPath).folder);
    OutputFile output(fs);
    if ((!folder.empty() && !fs.MakeFolders(folder)) || !output.Open(job.OutputPath, input)) {
        SetStatus(job, Outcome::WriteError);
        return;
    }
    input.Seek(walk.Offset);
    if (CopyBytes(input, output, walk.Length) != walk.Length && !output.Failed()) {
        // The file shrank while it was read: never save part of a section.
        SetStatus(job, Outcome::ReadError);
        return;
    }
    const std::string_view failure = CommitOutput(input, output);
    SetStatus(job, failure.empty() ? Outcome::CameraInfoExtracted : failure);
}

} // namespace tamberlin
