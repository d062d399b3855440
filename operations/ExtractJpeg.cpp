#include "operations/ExtractJpeg.h"

#include "core/X3FContainer.h"

namespace tamberlin {

Outcome WritePreview(const std::string& x3fPath, const std::string& jpegPath, FileSystem& fs, OutputFile& output)
{
    InputFile input(fs);
    const WalkResult walk = WalkDirectory(input, x3fPath, IsJpegImageEntry);
    if (walk.Status) {
        return *walk.Status;
    }
    if (walk.Length == 0) {
        return Outcome::JpegNotFound;
    }
    if (!output.Open(jpegPath, input)) {
        return Outcome::WriteError;
    }
    // A preview that runs past the end of the file gives the bytes that exist.
    input.Seek(uint64_t{walk.Offset} + ImageHeaderSize);
    if (walk.Length > ImageHeaderSize) {
        CopyBytes(input, output, walk.Length - ImageHeaderSize);
    }
    return FinishOutput(input, output).value_or(Outcome::Created);
}

Outcome ExtractPreview(const std::string& x3fPath, const std::string& jpegPath, FileSystem& fs)
{
    OutputFile output(fs);
    const Outcome outcome = WritePreview(x3fPath, jpegPath, fs, output);
    if (outcome != Outcome::Created) {
        return outcome;
    }
    return output.Commit() ? Outcome::Created : Outcome::WriteError;
}

Outcome ExtractJpeg(JobRecord& job, OperationHooks& hooks, FileSystem& fs)
{
    const Outcome outcome = ExtractPreview(job.InputPath, job.OutputPath, fs);
    SetStatus(job, outcome);
    hooks.SetResultText(job.StatusText);
    return outcome;
}

} // namespace tamberlin
