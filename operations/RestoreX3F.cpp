#include "operations/RestoreX3F.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/FileAccess.h"
#include "core/X3FContainer.h"

namespace tamberlin {

namespace {

// Both multiples of 4, so that a 4-byte group never straddles two reads.
constexpr uint64_t kScanChunk = uint64_t{1} << 20;
constexpr uint64_t kCopyChunk = uint64_t{8} << 20;

struct FoundSection {
    uint32_t Offset;
    char Kind;
};

// A real file has a handful of sections; one made to be hostile (nothing but
// identifiers) has a quarter of its size in them. The first ones are held in
// memory; when there are more, the directory is written from a second
// reading of the kept bytes, so that memory stays flat whatever the file
// holds.
constexpr size_t kHeldSections = 1024;

// What the scan found: the sections in the bytes to keep, and how many bytes
// those are.
struct Scan {
    std::vector<FoundSection> held; // the first sections found, in order
    uint64_t found = 0;             // sections found so far
    uint64_t lastDirectory = 0;
    uint64_t foundBeforeDirectory = 0; // sections before lastDirectory
    bool camfSeen = false;
    bool camfBeforeDirectory = false;

    // After the scan: the bytes to keep, and what they hold.
    uint64_t kept = 0;
    uint64_t listed = 0;
    bool camfFound = false;

    // Called for every identifier, in file order.
    void operator()(uint64_t offset, char kind)
    {
        if (kind == SectionDirectory) {
            lastDirectory = offset;
            foundBeforeDirectory = found;
            camfBeforeDirectory = camfSeen;
            return;
        }
        if (held.size() < kHeldSections) {
            held.push_back({static_cast<uint32_t>(offset), kind});
        }
        ++found;
        camfSeen = camfSeen || kind == SectionCamf;
    }

    // Whether every listed section is held.
    bool Held() const { return listed <= held.size(); }
};

// ---- Step 1: the scan ------------------------------------------------------

// Tells found about the group at offset when it is a section identifier.
template <typename Found> void CheckGroup(const uint8_t* group, uint64_t offset, Found& found)
{
    if (group[0] != 'S' || group[1] != 'E' || group[2] != 'C') {
        return;
    }
    switch (const char kind = static_cast<char>(group[3])) {
    case SectionImage:
    case SectionProperties:
    case SectionCamf:
    case SectionDirectory:
        found(offset, kind);
        break;
    default:
        break;
    }
}

constexpr size_t kBlock = 128;
constexpr size_t kGroupsPerBlock = kBlock / 4;

uint32_t WordOf(const uint8_t (&bytes)[4])
{
    uint32_t word = 0;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// Whether any of the block's 32 groups begins with "SEC". The identifiers
// are rare, so the scan looks closer only at a block that may hold one. A
// plain loop over the words, without a branch, which GCC and Clang turn into
// vector compares at -O2 and -O3 (32 groups and not 16: GCC unrolls a loop
// of 16 completely at -O3 and then leaves it scalar; all ones and not 1 for
// a match: with 1, GCC masks and blends every lane). The mask and "SEC" are
// laid out from bytes, so the order of bytes in the host's words does not
// matter.
bool BlockMayHoldIdentifier(const uint8_t* block, uint32_t mask, uint32_t sec)
{
    uint32_t hits = 0;
    for (size_t group = 0; group < kGroupsPerBlock; ++group) {
        uint32_t word = 0;
        std::memcpy(&word, block + 4 * group, sizeof word);
        hits |= (word & mask) == sec ? 0xFFFFFFFFu : 0u; // a whole lane, as a vector compare gives
    }
    return hits != 0;
}

// Identifiers count only at offsets that are multiples of 4; data is the
// group of bytes read at offset base, itself a multiple of 4. A last group of
// fewer than 4 bytes is never one.
template <typename Found> void ScanGroups(const uint8_t* data, size_t length, uint64_t base, Found& found)
{
    const uint32_t mask = WordOf({0xFF, 0xFF, 0xFF, 0x00});
    const uint32_t sec = WordOf({'S', 'E', 'C', 0x00});
    size_t at = 0;
    for (; at + kBlock <= length; at += kBlock) {
        if (BlockMayHoldIdentifier(data + at, mask, sec)) {
            for (size_t group = at; group < at + kBlock; group += 4) {
                CheckGroup(data + group, base + group, found);
            }
        }
    }
    for (; at + 4 <= length; at += 4) {
        CheckGroup(data + at, base + at, found);
    }
}

// Opens the input and reads it once, whole; fills scan. Returns the failure
// that ends the restore, if any.
std::optional<Outcome> ScanInput(InputFile& input, const std::string& path, ProgressMeter& meter, Scan& scan)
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
        ScanGroups(buffer.data(), length, offset, scan);
        offset = end;
    }

    // The data end at the last directory identifier; with none, or only one
    // at the very start, the whole file is kept. Identifiers at or after that
    // point name bytes that are not copied, so they are not listed.
    const bool cut = scan.lastDirectory != 0;
    scan.kept = cut ? scan.lastDirectory : size;
    scan.listed = cut ? scan.foundBeforeDirectory : scan.found;
    scan.camfFound = cut ? scan.camfBeforeDirectory : scan.camfSeen;
    if (scan.Held()) {
        scan.held.resize(static_cast<size_t>(scan.listed));
    }
    return std::nullopt;
}

// ---- Step 2: the camera information ----------------------------------------

// When the kept bytes hold no camera information, the camera-info file that
// will be appended must open: its size then, 0 when nothing is appended;
// nothing when it is needed and cannot be opened.
std::optional<uint64_t> LoadCameraInfo(JobRecord& job, const std::string& camfFile, const Scan& scan, FileSystem& fs)
{
    if (scan.camfFound) {
        return 0;
    }
    job.CamfPath = camfFile;
    InputFile probe(fs);
    if (!probe.Open(job.CamfPath)) {
        return std::nullopt;
    }
    return FileLength(probe);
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
    if (output.WouldReplace(camf)) {
        return Outcome::WriteError;
    }
    CopyBytes(camf, output, FileLength(camf));
    if (camf.Failed()) {
        return Outcome::ReadError;
    }
    return std::nullopt;
}

const SectionType& TypeOf(char kind)
{
    switch (kind) {
    case SectionImage:
        return TypeImage;
    case SectionProperties:
        return TypeProperties;
    default:
        return TypeCamf;
    }
}

// The size of a restored file: its data, then the directory and pointer.
uint64_t RestoredSize(uint64_t data, uint64_t entries)
{
    return data + DirectoryHeaderSize + DirectoryEntrySize * entries + DirectoryPointerSize;
}

// Writes the directory's entries one section behind: each section runs up
// to the next identifier, the last one up to the end of the data.
class EntryWriter {
public:
    EntryWriter(OutputFile& output, uint64_t endOfData) : output_(output), endOfData_(endOfData) {}

    void operator()(uint64_t offset, char kind)
    {
        if (kind == SectionDirectory) {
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
        const SectionType& type = TypeOf(previous_.Kind);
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
bool RescanKeptBytes(InputFile& input, const Scan& scan, EntryWriter& entries)
{
    std::vector<uint8_t> buffer(static_cast<size_t>(std::min(scan.kept, kScanChunk)));
    input.Seek(0);
    for (uint64_t offset = 0; offset < scan.kept;) {
        const auto length = static_cast<size_t>(std::min(scan.kept - offset, kScanChunk));
        if (input.Read(buffer.data(), length) != length) {
            return false;
        }
        ScanGroups(buffer.data(), length, offset, entries);
        offset += length;
    }
    return true;
}

// The DirectorySection and the DirectoryPointer, at the output's end: the
// sections of the kept bytes, then the appended camera information, if any.
// False when the sections could not be found again (RescanKeptBytes).
bool WriteDirectory(OutputFile& output, InputFile& input, const Scan& scan, bool camfAppended)
{
    const uint64_t endOfData = output.Size();
    const uint64_t count = scan.listed + (camfAppended ? 1 : 0);
    const uint8_t id[4] = {'S', 'E', 'C', SectionDirectory};
    output.Write(id, sizeof id);
    output.WriteU32LE(DirectoryFormatVersion);
    output.WriteU32LE(static_cast<uint32_t>(count));
    EntryWriter entries(output, endOfData);
    if (scan.Held()) {
        for (const FoundSection& section : scan.held) {
            entries(section.Offset, section.Kind);
        }
    } else if (!RescanKeptBytes(input, scan, entries)) {
        return false;
    }
    if (camfAppended) {
        entries(scan.kept, SectionCamf);
    }
    if (entries.Finish() != count) {
        return false; // the input changed since the scan
    }
    output.WriteU32LE(static_cast<uint32_t>(endOfData));
    return true;
}

// Writes the restored file: the kept bytes, the camera-info file when the
// scan found no camera information (camfSize bytes expected), the directory.
Outcome WriteRestored(InputFile& input, const Scan& scan, const JobRecord& job, uint64_t camfSize, ProgressMeter& meter,
                      FileSystem& fs)
{
    OutputFile output(fs);
    if (!output.Open(job.OutputPath, input)) {
        return Outcome::WriteError;
    }
    output.Reserve(RestoredSize(scan.kept + camfSize, scan.listed + (scan.camfFound ? 0 : 1)));
    if (output.Failed()) {
        return Outcome::WriteError;
    }
    if (!CopyKeptBytes(input, output, scan.kept, meter)) {
        return output.Failed() ? Outcome::WriteError : Outcome::ReadError;
    }
    if (!scan.camfFound) {
        if (const std::optional<Outcome> failure = AppendCameraInfo(job.CamfPath, output, fs)) {
            return *failure;
        }
        // The camera-info file grew since it was measured.
        if (RestoredSize(output.Size(), scan.listed + 1) > LargestX3FSize) {
            return Outcome::CorruptFile;
        }
    }
    if (!WriteDirectory(output, input, scan, !scan.camfFound)) {
        return output.Failed() ? Outcome::WriteError : Outcome::ReadError;
    }
    return CommitOutput(input, output).value_or(Outcome::Created);
}

RestoreResult Finish(JobRecord& job, OperationHooks& hooks, Outcome outcome)
{
    hooks.HideProgressPanel();
    SetStatus(job, outcome);
    return {outcome};
}

} // namespace

RestoreResult RestoreX3F(JobRecord& job, const std::string& camfFile, OperationHooks& hooks, FileSystem& fs)
{
    hooks.ShowProgressPanel();
    hooks.SetProgressCaption(std::string(kScanningCaption));
    ProgressMeter meter(hooks);
    InputFile input(fs);
    Scan scan;
    if (const std::optional<Outcome> failure = ScanInput(input, job.InputPath, meter, scan)) {
        return Finish(job, hooks, *failure);
    }
    const std::optional<uint64_t> camfSize = LoadCameraInfo(job, camfFile, scan, fs);
    if (!camfSize) {
        hooks.HideProgressPanel();
        hooks.ShowFailureDialog();
        return {};
    }
    // Offsets, lengths and the pointer are 32-bit: a file that could not
    // fit them cannot become an X3F file again, and that is known before
    // anything is copied.
    if (RestoredSize(scan.kept + *camfSize, scan.listed + (scan.camfFound ? 0 : 1)) > LargestX3FSize) {
        return Finish(job, hooks, Outcome::CorruptFile);
    }
    hooks.SetProgressCaption(std::string(kCopyingCaption));
    return Finish(job, hooks, WriteRestored(input, scan, job, *camfSize, meter, fs));
}

} // namespace tamberlin
