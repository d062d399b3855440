#include "operations/RestoreX3F.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/files/FileAccess.h"
#include "core/files/FolderListing.h"
#include "core/files/Paths.h"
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
        beforeDirectory_ = seen_;
        return;
    }
    if (sections_.size() < most_) {
        sections_.push_back({static_cast<uint32_t>(offset), kind});
    }
    ++seen_.sections;
    seen_.camf = seen_.camf || kind == SectionCamf;
    seen_.images += kind == SectionImage ? 1 : 0;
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
    endsAtDirectory_ = lastDirectory_ != 0 && lastDirectory_ < size;
    kept_ = endsAtDirectory_ ? lastDirectory_ : size;
    listed_ = endsAtDirectory_ ? beforeDirectory_ : seen_;
    if (Held()) {
        sections_.resize(static_cast<size_t>(listed_.sections));
    }
}

std::vector<SectionPlace> RestoreScan::Places() const
{
    std::vector<SectionPlace> places;
    for (size_t i = 0; i < sections_.size(); ++i) {
        const uint64_t end =
            i + 1 < sections_.size() ? sections_[i + 1].Offset : std::max<uint64_t>(kept_, sections_[i].Offset);
        places.push_back({sections_[i].Offset, end - sections_[i].Offset, sections_[i].Kind});
    }
    return places;
}

void RestoreScan::Adopt(std::vector<ListedSection> listed)
{
    adopted_ = std::move(listed);
    others_ = static_cast<uint64_t>(
        std::count_if(adopted_.begin(), adopted_.end(), [](const ListedSection& s) { return !IsSectionKind(s.Kind); }));
}

std::optional<SectionType> RestoreScan::TypeAt(uint64_t offset, char kind) const
{
    const auto listed = std::lower_bound(adopted_.begin(), adopted_.end(), offset,
                                         [](const ListedSection& s, uint64_t at) { return s.Offset < at; });
    if (listed != adopted_.end() && listed->Offset == offset && listed->Kind == kind) {
        return listed->Type;
    }
    if (IsSectionKind(kind) && kind != SectionDirectory) {
        return TypeOfLetter(kind);
    }
    return std::nullopt;
}

// Whether readers find a section of letter by type: a known letter's own
// type, or IMAG for an image, as the SD9 and SD10 list theirs; any type for
// a letter restore does not know. A damaged "CAMx" kept would hide the
// camera information from every reader.
static bool ReadersFind(const SectionType& type, char letter)
{
    constexpr SectionType kOldImage = {'I', 'M', 'A', 'G'};
    return !IsSectionKind(letter) || type == TypeOfLetter(letter) || (letter == SectionImage && type == kOldImage);
}

std::vector<ListedSection> ReadListedSections(InputFile& input, const RestoreScan& scan)
{
    uint8_t header[DirectoryHeaderSize];
    input.Seek(scan.Kept());
    if (!scan.EndsAtDirectory() || input.Read(header, sizeof header) != sizeof header) {
        return {};
    }
    const std::optional<uint64_t> count = DirectoryEntryCount(header);
    if (!count) {
        return {};
    }
    // As many entries as the file holds after the directory's header.
    const uint64_t room = (input.Size() - scan.Kept() - DirectoryHeaderSize) / DirectoryEntrySize;
    std::vector<uint8_t> entries(static_cast<size_t>(std::min(*count, room) * DirectoryEntrySize));
    entries.resize(
        static_cast<size_t>(input.Read(entries.data(), entries.size()) / DirectoryEntrySize * DirectoryEntrySize));
    std::vector<ListedSection> listed;
    for (size_t at = 0; at < entries.size(); at += DirectoryEntrySize) {
        const DirectoryEntry entry = EntryAt(entries.data() + at);
        const char letter = SectionLetter(entry.Type);
        const bool plain = std::all_of(entry.Type.begin(), entry.Type.end(),
                                       [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
        uint8_t identifier[4] = {};
        input.Seek(entry.Offset);
        if (!plain || letter == SectionDirectory || !ReadersFind(entry.Type, letter) || entry.Offset >= scan.Kept() ||
            entry.Offset % 4 != 0 || input.Read(identifier, sizeof identifier) != sizeof identifier ||
            !IsSectionIdentifier(identifier) || identifier[3] != static_cast<uint8_t>(letter)) {
            continue;
        }
        listed.push_back({entry.Offset, letter, entry.Type});
    }
    std::stable_sort(listed.begin(), listed.end(),
                     [](const ListedSection& a, const ListedSection& b) { return a.Offset < b.Offset; });
    listed.erase(std::unique(listed.begin(), listed.end(),
                             [](const ListedSection& a, const ListedSection& b) { return a.Offset == b.Offset; }),
                 listed.end());
    return listed;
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
    scan.Adopt(ReadListedSections(input, scan));
    if (input.Failed()) {
        return Outcome::ReadError;
    }
    return std::nullopt;
}

// ---- Step 2: the camera information ----------------------------------------

} // namespace

ScannedCamera CameraOfScan(const RestoreScan& scan, const ReadPhotoBytes& read, uint32_t headerVersion)
{
    const PhotoCamera camera = CameraOfSections(scan.Places(), read);
    return {camera.model, GenerationOf(camera.raw, headerVersion), camera.raw};
}

namespace {

// What the store lends the kept bytes' camera, when they hold no camera
// information of their own (size 0 then): the camera information of the
// camera the file names, of the type its generation writes. Notes the
// camera in result.
GoodPhotoStore::Lending LendCameraInfo(const GoodPhotoStore& store, InputFile& input, const RestoreScan& scan,
                                       RestoreResult& result, FileSystem& fs)
{
    if (scan.CamfFound()) {
        GoodPhotoStore::Lending own;
        own.size = 0;
        return own;
    }
    const ScannedCamera camera = CameraOfScan(
        scan,
        [&input](uint64_t offset, std::span<uint8_t> into) {
            input.Seek(offset);
            return input.Read(into.data(), into.size());
        },
        HeaderVersionOf(input));
    result.model = camera.model;
    if (ModelFileName(result.model).empty()) {
        result.model.clear(); // nothing of it to tell cameras apart by
    }
    GoodPhotoStore::Lending lending = store.Lend(Lent::CameraInfo, result.model, fs, camera.generation);
    result.camfFile = lending.file;
    result.cameraUnknown = lending.unknownCamera;
    result.problem = lending.problem;
    return lending;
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
    EntryWriter(OutputFile& output, const RestoreScan& scan, uint64_t endOfData)
        : output_(output), scan_(scan), endOfData_(endOfData)
    {
    }

    void operator()(uint64_t offset, char kind)
    {
        const std::optional<SectionType> type = scan_.TypeAt(offset, kind);
        if (!type) {
            return;
        }
        Flush(offset);
        previous_ = {static_cast<uint32_t>(offset), kind, *type};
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
        output_.Write(reinterpret_cast<const uint8_t*>(previous_.Type.data()), previous_.Type.size());
    }

    OutputFile& output_;
    const RestoreScan& scan_;
    uint64_t endOfData_;
    ListedSection previous_{};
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
    EntryWriter entries(output, scan, endOfData);
    if (scan.Held()) {
        scan.ForEachListed(entries);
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

// Writes the restored file at path: the kept bytes, the camera-info file
// camfFile when the scan found no camera information (camfSize bytes
// expected), the directory. why tells a Read Error or a Write Error.
Outcome WriteRestored(InputFile& input, const RestoreScan& scan, const std::string& path, const std::string& camfFile,
                      uint64_t camfSize, ProgressMeter& meter, FileSystem& fs, Existing existing, IoFailure& why)
{
    OutputFile output(fs);
    const auto failed = [&](Outcome outcome) {
        why = WhyFailed(outcome, input, output);
        return outcome;
    };
    if (!output.Open(path, input)) {
        return failed(Outcome::WriteError);
    }
    output.Reserve(RestoredSize(scan.Kept() + camfSize, scan.Listed() + (scan.CamfFound() ? 0 : 1)));
    if (output.Failed()) {
        return failed(Outcome::WriteError);
    }
    if (!CopyKeptBytes(input, output, scan.Kept(), meter)) {
        return failed(output.Failed() ? Outcome::WriteError : Outcome::ReadError);
    }
    if (const std::optional<Outcome> failure = FinishRestored(output, scan, camfFile, fs, &input)) {
        return failed(*failure);
    }
    return failed(CommitOutput(input, output, path, existing).value_or(Outcome::Created));
}

} // namespace

uint64_t RestoredSize(uint64_t data, uint64_t entries)
{
    return data + DirectoryHeaderSize + DirectoryEntrySize * entries + DirectoryPointerSize;
}

std::optional<uint64_t> CameraInfoToAppend(const RestoreScan& scan, const std::string& camfFile, FileSystem& fs,
                                           Generation generation)
{
    if (scan.CamfFound()) {
        return 0;
    }
    return GoodPhotoStore::Measure(Lent::CameraInfo, camfFile, fs, generation).size;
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

RestoreResult Ended(RestoreResult result, Outcome outcome, IoFailure why = {})
{
    result.outcome = outcome;
    result.why = std::move(why);
    return result;
}

} // namespace

RestoreResult RestoreFile(const std::string& inputPath, const std::string& outputPath, const GoodPhotoStore& store,
                          Existing existing, Progress& progress, FileSystem& fs)
{
    RestoreResult result;
    result.outputPath = outputPath;
    // Known before a byte is read: a file the user has is not replaced
    // unless they said so, and a 1 GiB scan is not made for nothing.
    if (const std::optional<std::string> there = ExistingIgnoringCase(fs, outputPath)) {
        result.outputPath = *there;
        if (existing == Existing::Keep) {
            return Ended(std::move(result), Outcome::OutputExists);
        }
    }
    progress.Begin(Phase::Scanning);
    ProgressMeter meter(progress);
    InputFile input(fs);
    RestoreScan scan;
    if (const std::optional<Outcome> failure = ScanInput(input, inputPath, meter, scan)) {
        return Ended(std::move(result), *failure,
                     *failure == Outcome::ReadError && !input.Failed() ? IoFailure{IoProblem::InputChanged, {}}
                                                                       : input.Failure());
    }
    // Whatever else it holds, a file without an image is no X3F file, or
    // has lost every photo it had: nothing to restore.
    if (scan.Images() == 0) {
        return Ended(std::move(result), Outcome::CorruptFile);
    }
    const GoodPhotoStore::Lending camf = LendCameraInfo(store, input, scan, result, fs);
    if (camf.unreadable) {
        return Ended(std::move(result), Outcome::ReadError, *camf.unreadable);
    }
    if (!camf.size) {
        return result;
    }
    // Offsets, lengths and the pointer are 32-bit: a file that could not
    // fit them cannot become an X3F file again, and that is known before
    // anything is copied.
    if (RestoredSize(scan.Kept() + *camf.size, scan.Listed() + (scan.CamfFound() ? 0 : 1)) > LargestX3FSize) {
        return Ended(std::move(result), Outcome::CorruptFile);
    }
    progress.Begin(Phase::Copying);
    IoFailure why;
    const Outcome outcome =
        WriteRestored(input, scan, result.outputPath, camf.file, *camf.size, meter, fs, existing, why);
    return Ended(std::move(result), outcome, std::move(why));
}

RestoreResult RestoreX3F(JobRecord& job, const GoodPhotoStore& store, OperationHooks& hooks, FileSystem& fs,
                         Existing existing)
{
    HooksProgress progress(hooks);
    const RestoreResult result = RestoreFile(job.InputPath, job.OutputPath, store, existing, progress, fs);
    job.OutputPath = result.outputPath;
    if (!result.camfFile.empty()) {
        job.CamfPath = result.camfFile;
    }
    if (progress.Shown()) {
        hooks.HideProgressPanel();
    }
    if (result.NeedsCameraInfo()) {
        hooks.ShowFailureDialog(result.problem);
        return result;
    }
    SetStatus(job, *result.outcome, result.why);
    return result;
}

} // namespace tamberlin
