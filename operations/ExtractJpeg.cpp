#include "operations/ExtractJpeg.h"

#include "core/FolderListing.h"
#include "core/X3FContainer.h"

namespace tamberlin {

Outcome WritePreview(const std::string& x3fPath, const std::string& jpegPath, FileSystem& fs, OutputFile& output,
                     IoFailure& why)
{
    InputFile input(fs);
    const WalkResult walk = WalkDirectory(input, x3fPath, IsJpegImageEntry, kPreviewKeep);
    if (walk.Status) {
        why = input.Failure();
        return *walk.Status;
    }
    if (walk.Length == 0) {
        return Outcome::JpegNotFound;
    }
    if (!output.Open(jpegPath, input)) {
        why = output.Failure();
        return Outcome::WriteError;
    }
    // A preview that runs past the end of the file gives the bytes that exist.
    input.Seek(uint64_t{walk.Offset} + ImageHeaderSize);
    if (walk.Length > ImageHeaderSize) {
        CopyBytes(input, output, walk.Length - ImageHeaderSize);
    }
    const Outcome outcome = FinishOutput(input, output).value_or(Outcome::Created);
    why = WhyFailed(outcome, input, output);
    return outcome;
}

PreviewResult ExtractPreview(const std::string& x3fPath, const std::string& jpegPath, FileSystem& fs, Existing existing)
{
    PreviewResult result;
    const std::optional<std::string> there = ExistingIgnoringCase(fs, jpegPath);
    result.jpegPath = there.value_or(jpegPath);
    if (there && existing == Existing::Keep) {
        result.outcome = Outcome::OutputExists;
        return result;
    }
    OutputFile output(fs);
    result.outcome = WritePreview(x3fPath, result.jpegPath, fs, output, result.why);
    if (result.outcome == Outcome::Created) {
        result.outcome = CommitFinished(output, result.jpegPath, existing).value_or(Outcome::Created);
        result.why = output.Failure();
    }
    return result;
}

Outcome ExtractJpeg(JobRecord& job, OperationHooks& hooks, FileSystem& fs, Existing existing)
{
    const PreviewResult result = ExtractPreview(job.InputPath, job.OutputPath, fs, existing);
    job.OutputPath = result.jpegPath;
    SetStatus(job, result.outcome, result.why);
    hooks.SetResultText(StatusWithReason(job));
    return result.outcome;
}

} // namespace tamberlin
