// Restore, with and without a camera-info file. The fuzz input's first byte
// says whether there is one (bit 0); when there is, the next byte is its
// length, taken from the bytes that follow, and the rest is the damaged file.
// Bit 1 confines a read fault to the camera-info file: the scan reads all of
// the damaged file first, so a fault anywhere in it would be met there.
#include "core/LittleEndian.h"
#include "core/x3f/X3FContainer.h"
#include "fuzz/FuzzChecks.h"
#include "operations/RestoreX3F.h"
#include "support/RecordingHooks.h"
#include "support/RestoreModel.h"

namespace tamberlin::fuzz {
namespace {

const std::string kInput = "/card/IMG.X3F";
const std::string kOutput = "/card/IMG_restored.X3F";
const std::string kCamf = "/data/X3F.CMF";
const std::string kCreated = "IMG_restored.X3F created";
const std::string kEarlierText = "an earlier outcome";

struct Layout {
    Bytes input;
    std::optional<Bytes> camf;
};

Layout Split(const uint8_t* data, size_t size)
{
    Layout layout;
    if (size == 0) {
        return layout;
    }
    const bool withCamf = (data[0] & 1) != 0;
    ++data;
    --size;
    if (withCamf && size > 0) {
        const size_t length = std::min<size_t>(data[0], size - 1);
        layout.camf = Bytes(data + 1, data + 1 + length);
        data += 1 + length;
        size -= 1 + length;
    }
    layout.input.assign(data, data + size);
    return layout;
}

void PutFiles(MemoryFileSystem& fs, const Layout& layout)
{
    fs.Put(kInput, layout.input);
    if (layout.camf) {
        fs.Put(kCamf, *layout.camf);
    }
}

RestoreResult Restore(FileSystem& fs)
{
    JobRecord job;
    job.InputPath = kInput;
    job.OutputPath = kOutput;
    job.StatusText = kEarlierText;
    test::RecordingHooks hooks;
    const RestoreResult result = RestoreX3F(job, GoodPhotoStore{kCamf, false}, hooks, fs, Existing::Replace);
    if (result.NeedsCameraInfo()) {
        Check(job.StatusText == kEarlierText, "restore", "needed camera info and changed the status text");
    } else {
        Check(result.outcome != Outcome::CameraInfoExtracted, "restore", "said camera info extracted");
        CheckStatusText(job, *result.outcome, kCreated, "restore");
    }
    // The progress panel is always gone at the end, the failure dialog
    // being the only thing that may follow it.
    const std::vector<std::string>& events = hooks.events;
    const bool dialogLast = !events.empty() && events.back() == "failure dialog";
    Check(result.NeedsCameraInfo() == dialogLast, "restore", "the failure dialog and the result disagree");
    const size_t hidden = events.size() - (dialogLast ? 2 : 1);
    Check(events.size() >= 2 && events[hidden] == "hide panel", "restore", "the progress panel stays up");
    return result;
}

// Every entry of the restored directory lies inside the restored file.
bool InsideTheFile(const DirectoryEntry& entry, InputFile& file)
{
    Check(uint64_t{entry.Offset} + entry.Length <= file.Size(), "restore",
          "a listed section runs past the end of the new file");
    return entry.Type == TypeCamf;
}

// The model does not tell generations: a camera-info file it would append,
// refused as of a type the file's generation does not write, must be
// refused for the type the file holds, one that generation does not write.
bool RefusedType(const RestoreResult& result, const Layout& layout)
{
    if (!result.NeedsCameraInfo() || result.problem.kind != CameraInfoProblem::Kind::OtherGeneration) {
        return false;
    }
    const CamfMismatch& mismatch = result.problem.mismatch;
    Check(layout.camf && layout.camf->size() >= CamfHeaderSize &&
              mismatch.camfType == U32LE(layout.camf->data() + CamfTypeOffset),
          "restore", "refused a type the camera-info file does not hold");
    Check(!CamfFits(mismatch.generation, mismatch.camfType), "restore", "refused a type that fits");
    return true;
}

} // namespace
} // namespace tamberlin::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace tamberlin;
    using namespace tamberlin::fuzz;
    const Layout layout = Split(data, size);

    MemoryFileSystem fs;
    PutFiles(fs, layout);
    const RestoreResult clean = Restore(fs);

    std::optional<Bytes> expected;
    if (layout.input.size() < 4) {
        Check(clean.outcome == Outcome::ZeroLengthFile, "restore", "a short file did not end as one");
    } else {
        expected = test::ModelRestore(layout.input, layout.camf);
        test::ModelEnd end = test::ModelRestoreEnd(layout.input, layout.camf);
        if (end == test::ModelEnd::Written && RefusedType(clean, layout)) {
            expected = std::nullopt;
            end = test::ModelEnd::NeedsCameraInfo;
        }
        switch (end) {
        case test::ModelEnd::Written:
            Check(clean.Created(), "restore", "wrote nothing where the model writes a file");
            break;
        case test::ModelEnd::NoImage:
            Check(clean.outcome == Outcome::CorruptFile, "restore", "restored bytes without an image");
            break;
        case test::ModelEnd::NeedsCameraInfo:
            Check(clean.NeedsCameraInfo(), "restore", "did not say it needed camera info it did not have");
            break;
        }
    }
    CheckOutput(fs, kOutput, expected, "restore");
    if (expected) {
        // Readers find every listed section inside the new file, and the
        // camera information among them.
        InputFile restored(fs);
        const WalkResult walk = WalkDirectory(restored, kOutput, InsideTheFile);
        Check(!walk.Status, "restore", "the new directory cannot be walked");
        Check(walk.Length != 0, "restore", "the new directory lists no camera information");
    }
    Check(fs.Get(kInput) == layout.input, "input", "the input changed");
    Check(!layout.camf || fs.Get(kCamf) == *layout.camf, "camera info", "the camera-info file changed");

    // Again on a failing disk, over an earlier restore.
    ChosenFault fault = ChooseFault(data, size);
    if (fault.faults && fault.faults->failReadAt && size > 0 && (data[0] & 2) != 0) {
        fault.faults->onlyFile = kCamf;
        *fault.faults->failReadAt %= (layout.camf ? layout.camf->size() : 0) + 1;
    }
    if (fault.faults) {
        MemoryFileSystem memory;
        PutFiles(memory, layout);
        memory.Put(kOutput, EarlierOutput());
        test::FaultyFileSystem faulty(memory, *fault.faults);
        const RestoreResult run = Restore(faulty);
        // A read fault in the scan is met before the need for camera info is.
        Check(run.NeedsCameraInfo() == clean.NeedsCameraInfo() ||
                  (clean.NeedsCameraInfo() && run.outcome == Outcome::ReadError),
              "restore", "a fault changed whether camera info was needed");
        if (!clean.NeedsCameraInfo()) {
            CheckFaultyRun(memory, kOutput, *run.outcome, *clean.outcome, expected, fault, "restore");
        } else {
            Check(memory.Get(kOutput) == EarlierOutput(), "restore", "a failed run changed the earlier output");
        }
        Check(memory.Get(kInput) == layout.input, "input", "the input changed on a failing disk");
        Check(memory.FileCount() == fs.FileCount() + (expected ? 0u : 1u), "faulty run", "left a stray file");
    }
    return 0;
}
