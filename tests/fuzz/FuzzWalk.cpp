// The directory walk with both entry tests, and the acquisition and
// extraction built on it; the Exif orientation of the preview read as the
// thumbnails read it, and of the input taken as a JPEG stream. The fuzz
// input is the X3F file itself.
#include <algorithm>

#include "core/LittleEndian.h"
#include "core/x3f/ExifOrientation.h"
#include "core/x3f/X3FContainer.h"
#include "fuzz/FuzzChecks.h"
#include "operations/AcquireCamf.h"
#include "operations/ExtractJpeg.h"
#include "support/RecordingHooks.h"
#include "support/WalkModel.h"

namespace tamberlin::fuzz {
namespace {

const std::string kInput = "/card/IMG.X3F";
const std::string kJpeg = "/card/IMG.JPG";
const std::string kCamf = "/data/X3F.CMF";
const std::string kCreated = "IMG.JPG created";

void CheckWalks(MemoryFileSystem& fs, const Bytes& file)
{
    const struct {
        EntryTest test;
        test::ModelTest model;
        Keep keep;
    } walks[] = {{IsJpegImageEntry, test::ModelTest::Jpeg, kPreviewKeep},
                 {IsCamfEntry, test::ModelTest::Camf, Keep::Last}};
    for (const auto& walk : walks) {
        InputFile input(fs);
        const WalkResult got = WalkDirectory(input, kInput, walk.test, walk.keep);
        const test::ModelWalkResult want = test::ModelWalk(file, walk.model);
        Check(got.Status == want.status, "walk", "ended otherwise than the model");
        if (!got.Status) {
            Check(got.Offset == want.offset && got.Length == want.length, "walk", "kept another entry");
        }
    }
}

// Runs acquisition on fs; returns what it said.
AcquireResult Acquire(FileSystem& fs)
{
    JobRecord job;
    job.InputPath = kInput;
    job.OutputPath = kCamf;
    const AcquireResult result = AcquireCamf(job, fs);
    Check(result.outcome != Outcome::Created, "acquire", "said created");
    CheckStatusText(job, result.outcome, kCreated, "acquire");
    return result;
}

// The walk's model does not tell generations: camera information the
// model would save, refused as of another generation's type, must be
// refused for the type its section holds, one the generation named does not
// write; nothing is saved then.
void AllowRefusedType(const AcquireResult& got, test::ModelOutcome& want)
{
    if (!got.mismatch || want.outcome != Outcome::CameraInfoExtracted) {
        return;
    }
    Check(got.mismatch->camfType == U32LE(want.output->data() + CamfTypeOffset), "acquire",
          "refused a type the section does not hold");
    Check(!CamfFits(got.mismatch->generation, got.mismatch->camfType), "acquire", "refused a type that fits");
    want = {Outcome::CorruptFile, std::nullopt};
}

// An orientation is one Exif defines, or none.
void CheckOrientation(std::span<const uint8_t> jpeg)
{
    const std::optional<int> orientation = ExifOrientation(jpeg);
    Check(!orientation || (*orientation >= 1 && *orientation <= 8), "exif", "an orientation Exif does not define");
}

Outcome Extract(FileSystem& fs)
{
    JobRecord job;
    job.InputPath = kInput;
    job.OutputPath = kJpeg;
    test::RecordingHooks hooks;
    const Outcome outcome = ExtractJpeg(job, hooks, fs, Existing::Replace);
    Check(outcome != Outcome::CameraInfoExtracted, "extract", "said camera info extracted");
    CheckStatusText(job, outcome, kCreated, "extract");
    Check(hooks.events == std::vector<std::string>{"result " + StatusWithReason(job)}, "extract",
          "the result dialog's text is not the outcome");
    return outcome;
}

} // namespace
} // namespace tamberlin::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace tamberlin;
    using namespace tamberlin::fuzz;
    const Bytes file(data, data + size);

    MemoryFileSystem fs;
    fs.Put(kInput, file);
    CheckWalks(fs, file);
    CheckOrientation(file);
    const PreviewBytes preview = ReadPreview(kInput, fs);
    CheckOrientation(std::span(preview.bytes).first(std::min(preview.bytes.size(), kExifSearchBytes)));

    test::ModelOutcome acquire = test::ModelAcquire(file);
    const AcquireResult acquiredResult = Acquire(fs);
    AllowRefusedType(acquiredResult, acquire);
    const Outcome acquired = acquiredResult.outcome;
    Check(acquired == acquire.outcome, "acquire", "said " + Said(acquired) + ", not " + Said(acquire.outcome));
    CheckOutput(fs, kCamf, acquire.output, "acquire");

    const test::ModelOutcome extract = test::ModelExtract(file);
    const Outcome extracted = Extract(fs);
    Check(extracted == extract.outcome, "extract", "said " + Said(extracted) + ", not " + Said(extract.outcome));
    CheckOutput(fs, kJpeg, extract.output, "extract");

    Check(fs.Get(kInput) == file, "input", "the input changed");

    // Again on a failing disk, over earlier outputs.
    const ChosenFault fault = ChooseFault(data, size);
    if (fault.faults) {
        MemoryFileSystem memory;
        memory.Put(kInput, file);
        memory.Put(kCamf, EarlierOutput());
        memory.Put(kJpeg, EarlierOutput());
        test::FaultyFileSystem faulty(memory, *fault.faults);
        CheckFaultyRun(memory, kCamf, Acquire(faulty).outcome, acquired, acquire.output, fault, "acquire");
        CheckFaultyRun(memory, kJpeg, Extract(faulty), extracted, extract.output, fault, "extract");
        Check(memory.Get(kInput) == file, "input", "the input changed on a failing disk");
        Check(memory.FileCount() == 3, "faulty run", "left a stray file");
    }
    return 0;
}
