#include "operations/ExtractJpeg.h"

#include "core/files/FolderListing.h"
#include "core/x3f/X3FContainer.h"

namespace tamberlin {

PreviewPlace FindPreview(InputFile& input, const std::string& x3fPath)
{
    PreviewPlace place;
    const WalkResult walk = WalkDirectory(input, x3fPath, IsJpegImageEntry, kPreviewKeep);
    place.status = walk.Status;
    place.found = !walk.Status && walk.Length != 0;
    place.from = uint64_t{walk.Offset} + ImageHeaderSize;
    place.length = walk.Length > ImageHeaderSize ? walk.Length - ImageHeaderSize : 0;
    return place;
}

Outcome WritePreview(const std::string& x3fPath, const std::string& jpegPath, FileSystem& fs, OutputFile& output,
                     IoFailure& why)
{
    InputFile input(fs);
    const PreviewPlace place = FindPreview(input, x3fPath);
    if (place.status) {
        why = input.Failure();
        return *place.status;
    }
    if (!place.found) {
        return Outcome::JpegNotFound;
    }
    if (!output.Open(jpegPath, input)) {
        why = output.Failure();
        return Outcome::WriteError;
    }
    // A preview that runs past the end of the file gives the bytes that exist.
    input.Seek(place.from);
    if (place.length != 0) {
        CopyBytes(input, output, place.length);
    }
    const Outcome outcome = FinishOutput(input, output).value_or(Outcome::Created);
    why = WhyFailed(outcome, input, output);
    return outcome;
}

PreviewBytes ReadPreview(const std::string& path, FileSystem& fs)
{
    PreviewBytes preview;
    InputFile input(fs);
    if (!input.Open(path)) {
        return preview;
    }
    uint8_t start[2] = {};
    const bool jpeg = input.Read(start, 2) == 2 && start[0] == 0xFF && start[1] == 0xD8;
    uint64_t from = 0;
    uint64_t length = input.Size();
    if (!jpeg) {
        input.Close();
        const PreviewPlace place = FindPreview(input, path);
        if (place.status) {
            preview.outcome = *place.status;
            return preview;
        }
        from = place.from;
        length = place.length;
    }
    if (length == 0 || length > kLargestShownPreview) {
        preview.outcome = Outcome::JpegNotFound;
        return preview;
    }
    // A section that runs past the end of the file gives the bytes there are.
    preview.bytes.resize(static_cast<size_t>(length));
    input.Seek(from);
    preview.bytes.resize(input.Read(preview.bytes.data(), preview.bytes.size()));
    preview.outcome = input.Failed()          ? Outcome::ReadError
                      : preview.bytes.empty() ? Outcome::JpegNotFound
                                              : Outcome::Created;
    if (preview.outcome != Outcome::Created) {
        preview.bytes.clear();
    }
    return preview;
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
    hooks.SetResultText(job);
    return result.outcome;
}

} // namespace tamberlin
