#include "operations/AcquireCamf.h"

#include "core/x3f/PropertySection.h"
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
