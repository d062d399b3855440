#include "operations/ExtractJpeg.h"

#include "core/X3FContainer.h"

namespace tamberlin {

std::string ExtractPreview(const std::string& x3fPath, const std::string& jpegPath, FileSystem& fs)
{
    InputFile input(fs);
    const WalkResult walk = WalkDirectory(input, x3fPath, IsJpegImageEntry);
    if (!walk.Status.empty()) {
        return walk.Status;
    }
    if (walk.Length == 0) {
        return std::string(Outcome::JpegNotFound);
    }
    OutputFile output(fs);
    if (!output.Open(jpegPath, input)) {
        return std::string(Outcome::WriteError);
    }
    // A preview that runs past the end of the file gives the bytes that exist.
    input.Seek(uint64_t{walk.Offset} + ImageHeaderSize);
    if (walk.Length > ImageHeaderSize) {
        CopyBytes(input, output, walk.Length - ImageHeaderSize);
    }
    return std::string(CommitOutput(input, output));
}

void ExtractJpeg(JobRecord& job, OperationHooks& hooks, FileSystem& fs)
{
    const std::string failure = ExtractPreview(job.InputPath, job.OutputPath, fs);
    if (failure.empty()) {
        ReportCreated(job);
    } else {
        SetStatus(job, failure);
    }
    hooks.SetResultText(job.StatusText);
}

} // namespace tamberlin
