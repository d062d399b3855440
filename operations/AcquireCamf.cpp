#include "operations/AcquireCamf.h"

#include "core/LittleEndian.h"
#include "core/x3f/PhotoCamera.h"
#include "core/x3f/X3FContainer.h"
#include "operations/GoodPhotoStore.h"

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

// The camera information's type, at its header's byte 8; the section was
// found at least as long as its header.
std::optional<uint32_t> CamfTypeAt(InputFile& input, uint64_t offset)
{
    uint8_t type[4] = {};
    input.Seek(offset + CamfTypeOffset);
    if (input.Read(type, sizeof type) != sizeof type) {
        return std::nullopt;
    }
    return U32LE(type);
}

// The camera the good file names, and whether its camera information is of
// the type its generation writes: CorruptFile when not, ReadError (why
// says more) when the disk failed.
Outcome TellCamera(const std::string& path, FileSystem& fs, const WalkResult& camf, AcquireResult& result,
                   IoFailure& why)
{
    InputFile input(fs);
    const std::vector<DirectoryEntry> entries = DirectoryEntries(input, path);
    const PhotoCamera camera = CameraOfFile(input, entries);
    result.model = camera.model;
    const Generation generation = GenerationOf(camera.raw, HeaderVersionOf(input));
    const std::optional<uint32_t> type = CamfTypeAt(input, camf.Offset);
    if (input.Failed() || !type) {
        why = input.Failed() ? input.Failure() : IoFailure{IoProblem::InputChanged, {}};
        return Outcome::ReadError;
    }
    if (!CamfFits(generation, *type)) {
        result.mismatch = CamfMismatch{*type, generation};
        return Outcome::CorruptFile;
    }
    return Outcome::CameraInfoExtracted;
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
        result.outcome = TellCamera(job.InputPath, fs, walk, result, why);
    }
    if (result.outcome == Outcome::CameraInfoExtracted) {
        const GoodPhotoStore::Saved saved =
            GoodPhotoStore(job.OutputPath, byModel)
                .Save(Lent::CameraInfo, input, walk.Offset, walk.Length, result.model, fs);
        result.replaced = saved.replaced;
        why = saved.why;
        result.outcome = saved.failure.value_or(Outcome::CameraInfoExtracted);
    }
    SetStatus(job, result.outcome, why);
    return result;
}

} // namespace tamberlin
