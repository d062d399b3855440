#include "operations/RestoreX3F.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/files/FileAccess.h"
#include "core/files/FolderListing.h"
#include "core/files/Paths.h"
#include "core/x3f/PropertySection.h"
#include "core/x3f/SectionScan.h"
#include "core/x3f/X3FContainer.h"
#include "core/x3f/X3FRules.h"

namespace tamberlin {

namespace {

// Both multiples of 4, so that a 4-byte group never straddles two reads.
constexpr uint64_t kScanChunk = uint64_t{1} << 20;
constexpr uint64_t kCopyChunk = uint64_t{8} << 20;

} // namespace

void RestoreScan::Identifier(uint64_t offset, char kind)
{
    if (!IsSectionKind(kind)) {
        return;
    }
    if (kind == SectionDirectory) {
        lastDirectory_ = offset;
        foundBeforeDirectory_ = found_;
        camfBeforeDirectory_ = camfSeen_;
        imagesBeforeDirectory_ = imagesSeen_;
        return;
    }
    if (sections_.size() < most_) {
        sections_.push_back({static_cast<uint32_t>(offset), kind});
    }
    ++found_;
    camfSeen_ = camfSeen_ || kind == SectionCamf;
    imagesSeen_ += kind == SectionImage ? 1 : 0;
    if (kind == SectionProperties && !firstProperties_) {
        firstProperties_ = offset;
    }
}

void RestoreScan::Feed(const uint8_t* data, size_t length, uint64_t offset)
{
    ForEachIdentifier(data, length, offset, [this](uint64_t at, char kind) { Identifier(at, kind); });
}

void RestoreScan::Settle(uint64_t size)
{
    // The data end at the last directory identifier; with none, or only one
    // at the very start, the whole file is kept. Identifiers at or after that
    // point name bytes that are not copied, so they are not listed.
    const bool cut = lastDirectory_ != 0 && lastDirectory_ < size;
    kept_ = cut ? lastDirectory_ : size;
    listed_ = cut ? foundBeforeDirectory_ : found_;
    camfFound_ = cut ? camfBeforeDirectory_ : camfSeen_;
    images_ = cut ? imagesBeforeDirectory_ : imagesSeen_;
    properties_ = firstProperties_ && *firstProperties_ < kept_ ? firstProperties_ : std::nullopt;
    if (Held()) {
        sections_.resize(static_cast<size_t>(listed_));
    }
}

uint64_t RestoreScan::PropertiesEnd() const
{
    for (const FoundSection& section : sections_) {
        if (properties_ && section.Offset > *properties_) {
            return section.Offset;
        }
    }
    return kept_;
}

namespace {

// Opens the input and reads it once, whole; fills scan. Returns the failure
// that ends the restore, if any.
std::optional<Outcome> ScanInput(InputFile& input, const std::string& path, ProgressMeter& meter, RestoreScan& scan)
{
    if (!input.Open(path)) {
        return Outcome::FileNotFound;
    }
    const uint64_t size = FileLength(input);
    if (size < 4) {
        return Outcome::ZeroLengthFile;
    }
    if (size > LargestX3FSize) {
        return Outcome::CorruptFile;
    }
    std::vector<uint8_t> buffer(static_cast<size_t>(std::min(size, kScanChunk)));
    input.Seek(0);
    for (uint64_t offset = 0; offset < size;) {
        meter.Report(offset, size);
        const uint64_t end = std::min({size, ProgressMeter::NextChange(offset, size, 4), offset + kScanChunk});
        const auto length = static_cast<size_t>(end - offset);
        if (input.Read(buffer.data(), length) != length) {
            return Outcome::ReadError;
        }
        scan.Feed(buffer.data(), length, offset);
        offset = end;
    }
    scan.Settle(size);
    return std::nullopt;
}

// ---- Step 2: the camera information ----------------------------------------

// The camera the kept bytes' first property section names, or empty.
std::string ModelOf(InputFile& input, const RestoreScan& scan)
{
    const std::optional<uint64_t> at = scan.Properties();
    if (!at) {
        return {};
    }
    return CameraModelAt(input, *at, scan.PropertiesEnd() - *at);
}

// The size of the camera information to append (0 when the kept bytes hold
// their own), or why there is none: in result, or in unreadable when the
// disk failed under the camera-info file.
std::optional<uint64_t> LoadCameraInfo(JobRecord& job, const CameraInfoSource& camf, InputFile& input,
                                       const RestoreScan& scan, RestoreResult& result,
                                       std::optional<IoFailure>& unreadable, FileSystem& fs)
{
    if (scan.CamfFound()) {
        return 0;
    }
    result.model = ModelOf(input, scan);
    if (ModelFileName(result.model).empty()) {
        result.model.clear(); // nothing of it to tell cameras apart by
    }
    const ChosenCameraInfo chosen = ChooseCameraInfo(camf, result.model, fs);
    result.problem.model = result.model;
    result.problem.file = chosen.file.empty() ? CameraInfoFileForModel(camf.file, result.model) : chosen.file;
    if (chosen.file.empty()) {
        return std::nullopt;
    }
    job.CamfPath = chosen.file;
    result.cameraUnknown = chosen.unknownCamera;
    const MeasuredCameraInfo measured = MeasureCameraInfo(chosen.file, fs);
    result.problem.kind = measured.fault;
    unreadable = measured.unreadable;
    return measured.size;
}

// ---- Step 3: the restored file ---------------------------------------------

// Copies the first count bytes of the input, reporting progress as a
// byte-by-byte copy would. False when fewer bytes could be copied.
bool CopyKeptBytes(InputFile& input, OutputFile& output, uint64_t count, ProgressMeter& meter)
{
    input.Seek(0);
    for (uint64_t done = 0; done < count;) {
        meter.Report(done, count);
        const uint64_t end = std::min({count, ProgressMeter::NextChange(done, count), done + kCopyChunk});
        if (CopyBytes(input, output, end - done) != end - done) {
            return false;
        }
        done = end;
    }
    return true;
}

// Appends the whole camera-info file. Returns the failure, if any.
std::optional<Outcome> AppendCameraInfo(const std::string& camfPath, OutputFile& output, FileSystem& fs)
{
    InputFile camf(fs);
    if (!camf.Open(camfPath)) {
        return Outcome::ReadError;
    }
    if (output.Replaces(camf)) {
        return Outcome::WriteError;
    }
    CopyBytes(camf, output, FileLength(camf));
    if (camf.Failed()) {
        return Outcome::ReadError;
    }
    return std::nullopt;
}

// Writes the directory's entries one section behind: each section runs up
// to the next identifier, the last one up to the end of the data.
class EntryWriter {
public:
    EntryWriter(OutputFile& output, uint64_t endOfData) : output_(output), endOfData_(endOfData) {}

    void operator()(uint64_t offset, char kind)
    {
        if (kind == SectionDirectory || !IsSectionKind(kind)) {
            return;
        }
        Flush(offset);
        previous_ = {static_cast<uint32_t>(offset), kind};
        ++count_;
    }
    // Writes the last entry; returns how many were written.
    uint64_t Finish()
    {
        Flush(endOfData_);
        return count_;
    }

private:
    void Flush(uint64_t next)
    {
        if (count_ == 0) {
            return;
        }
        output_.WriteU32LE(previous_.Offset);
        output_.WriteU32LE(static_cast<uint32_t>(next - previous_.Offset));
        const SectionType& type = TypeOfLetter(previous_.Kind);
        output_.Write(reinterpret_cast<const uint8_t*>(type.data()), type.size());
    }

    OutputFile& output_;
    uint64_t endOfData_;
    FoundSection previous_{};
    uint64_t count_ = 0;
};

// Finds the kept bytes' sections again, for a file with more of them than
// the scan held, and gives them to entries. False when the input cannot be
// read or no longer holds what the scan found.
bool RescanKeptBytes(InputFile& input, const RestoreScan& scan, EntryWriter& entries)
{
    std::vector<uint8_t> buffer(static_cast<size_t>(std::min(scan.Kept(), kScanChunk)));
    input.Seek(0);
    for (uint64_t offset = 0; offset < scan.Kept();) {
        const auto length = static_cast<size_t>(std::min(scan.Kept() - offset, kScanChunk));
        if (input.Read(buffer.data(), length) != length) {
            return false;
        }
        ForEachIdentifier(buffer.data(), length, offset, entries);
        offset += length;
    }
    return true;
}

// The DirectorySection and the DirectoryPointer, at the output's end: the
// sections of the kept bytes, then the appended camera information, if any.
// False when the sections could not be found again (RescanKeptBytes).
bool WriteDirectory(OutputFile& output, InputFile* input, const RestoreScan& scan, bool camfAppended)
{
    const uint64_t endOfData = output.Size();
    const uint64_t count = scan.Listed() + (camfAppended ? 1 : 0);
    const uint8_t id[4] = {'S', 'E', 'C', SectionDirectory};
    output.Write(id, sizeof id);
    output.WriteU32LE(DirectoryFormatVersion);
    output.WriteU32LE(static_cast<uint32_t>(count));
    EntryWriter entries(output, endOfData);
    if (scan.Held()) {
        for (const FoundSection& section : scan.Sections()) {
            entries(section.Offset, section.Kind);
        }
    } else if (input == nullptr || !RescanKeptBytes(*input, scan, entries)) {
        return false;
    }
    if (camfAppended) {
        entries(scan.Kept(), SectionCamf);
    }
    if (entries.Finish() != count) {
        return false; // the input changed since the scan
    }
    output.WriteU32LE(static_cast<uint32_t>(endOfData));
    return true;
}

// Writes the restored file: the kept bytes, the camera-info file when the
// scan found no camera information (camfSize bytes expected), the directory.
Outcome WriteRestored(InputFile& input, const RestoreScan& scan, JobRecord& job, uint64_t camfSize,
                      ProgressMeter& meter, FileSystem& fs, Existing existing)
{
    OutputFile output(fs);
    const auto failed = [&](Outcome outcome) {
        job.Why = WhyFailed(outcome, input, output);
        return outcome;
    };
    if (!output.Open(job.OutputPath, input)) {
        return failed(Outcome::WriteError);
    }
    output.Reserve(RestoredSize(scan.Kept() + camfSize, scan.Listed() + (scan.CamfFound() ? 0 : 1)));
    if (output.Failed()) {
        return failed(Outcome::WriteError);
    }
    if (!CopyKeptBytes(input, output, scan.Kept(), meter)) {
        return failed(output.Failed() ? Outcome::WriteError : Outcome::ReadError);
    }
    if (const std::optional<Outcome> failure = FinishRestored(output, scan, job.CamfPath, fs, &input)) {
        return failed(*failure);
    }
    return failed(CommitOutput(input, output, job.OutputPath, existing).value_or(Outcome::Created));
}

} // namespace

uint64_t RestoredSize(uint64_t data, uint64_t entries)
{
    return data + DirectoryHeaderSize + DirectoryEntrySize * entries + DirectoryPointerSize;
}

std::optional<uint64_t> CameraInfoToAppend(const RestoreScan& scan, const std::string& camfFile, FileSystem& fs)
{
    if (scan.CamfFound()) {
        return 0;
    }
    return MeasureCameraInfo(camfFile, fs).size;
}

std::optional<Outcome> FinishRestored(OutputFile& output, const RestoreScan& scan, const std::string& camfFile,
                                      FileSystem& fs, InputFile* keptBytes)
{
    if (!scan.Held() && keptBytes == nullptr) {
        return Outcome::CorruptFile;
    }
    if (!scan.CamfFound()) {
        if (const std::optional<Outcome> failure = AppendCameraInfo(camfFile, output, fs)) {
            return failure;
        }
    }
    // Offsets, lengths and the pointer are 32-bit: the camera-info file may
    // have grown since it was measured.
    if (RestoredSize(output.Size(), scan.Listed() + (scan.CamfFound() ? 0 : 1)) > LargestX3FSize) {
        return Outcome::CorruptFile;
    }
    if (!WriteDirectory(output, keptBytes, scan, !scan.CamfFound())) {
        return output.Failed() ? Outcome::WriteError : Outcome::ReadError;
    }
    return std::nullopt;
}

namespace {

RestoreResult Finish(JobRecord& job, OperationHooks& hooks, RestoreResult result, Outcome outcome,
                     const IoFailure& why = {})
{
    hooks.HideProgressPanel();
    SetStatus(job, outcome, why);
    result.outcome = outcome;
    return result;
}

} // namespace

RestoreResult RestoreX3F(JobRecord& job, const CameraInfoSource& camf, OperationHooks& hooks, FileSystem& fs,
                         Existing existing)
{
    RestoreResult result;
    // Known before a byte is read: a file the user has is not replaced
    // unless they said so, and a 1 GiB scan is not made for nothing.
    if (const std::optional<std::string> there = ExistingIgnoringCase(fs, job.OutputPath)) {
        job.OutputPath = *there;
        if (existing == Existing::Keep) {
            SetStatus(job, Outcome::OutputExists);
            result.outcome = Outcome::OutputExists;
            return result;
        }
    }
    hooks.ShowProgressPanel();
    hooks.SetProgressCaption(std::string(kScanningCaption));
    ProgressMeter meter(hooks);
    InputFile input(fs);
    RestoreScan scan;
    if (const std::optional<Outcome> failure = ScanInput(input, job.InputPath, meter, scan)) {
        return Finish(job, hooks, result, *failure,
                      *failure == Outcome::ReadError && !input.Failed() ? IoFailure{IoProblem::InputChanged, {}}
                                                                        : input.Failure());
    }
    // Whatever else it holds, a file without an image is no X3F file, or
    // has lost every photo it had: nothing to restore.
    if (scan.Images() == 0) {
        return Finish(job, hooks, result, Outcome::CorruptFile);
    }
    std::optional<IoFailure> unreadable;
    const std::optional<uint64_t> camfSize = LoadCameraInfo(job, camf, input, scan, result, unreadable, fs);
    if (unreadable) {
        return Finish(job, hooks, result, Outcome::ReadError, *unreadable);
    }
    if (!camfSize) {
        hooks.HideProgressPanel();
        hooks.ShowFailureDialog(result.problem);
        return result;
    }
    // Offsets, lengths and the pointer are 32-bit: a file that could not
    // fit them cannot become an X3F file again, and that is known before
    // anything is copied.
    if (RestoredSize(scan.Kept() + *camfSize, scan.Listed() + (scan.CamfFound() ? 0 : 1)) > LargestX3FSize) {
        return Finish(job, hooks, result, Outcome::CorruptFile);
    }
    hooks.SetProgressCaption(std::string(kCopyingCaption));
    job.Why = {};
    const Outcome outcome = WriteRestored(input, scan, job, *camfSize, meter, fs, existing);
    return Finish(job, hooks, result, outcome, job.Why);
}

} // namespace tamberlin
