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

struct Scan {
    std::vector<FoundSection> sections;
    uint64_t lastDirectory = 0;
};

void CheckGroup(const uint8_t* group, uint64_t offset, Scan& scan)
{
    if (group[0] != 'S' || group[1] != 'E' || group[2] != 'C') {
        return;
    }
    switch (const char kind = static_cast<char>(group[3])) {
    case SectionImage:
    case SectionProperties:
    case SectionCamf:
        scan.sections.push_back({static_cast<uint32_t>(offset), kind});
        break;
    case SectionDirectory:
        scan.lastDirectory = offset;
        break;
    default:
        break;
    }
}

// Four groups at once: the identifiers are rare, so the scan checks blocks of
// sixteen groups with vector compares and looks closer only at a block that
// may hold one. The constants are laid out from bytes, so the order of bytes
// in the host's words does not matter.
using FourGroups = uint32_t __attribute__((vector_size(16)));

FourGroups Splat(const uint8_t (&bytes)[4])
{
    uint32_t word = 0;
    std::memcpy(&word, bytes, sizeof word);
    return FourGroups{word, word, word, word};
}

bool BlockMayHoldIdentifier(const uint8_t* block, FourGroups mask, FourGroups sec)
{
    FourGroups a, b, c, d;
    std::memcpy(&a, block, 16);
    std::memcpy(&b, block + 16, 16);
    std::memcpy(&c, block + 32, 16);
    std::memcpy(&d, block + 48, 16);
    const FourGroups hits = ((a & mask) == sec) | ((b & mask) == sec) | ((c & mask) == sec) | ((d & mask) == sec);
    uint64_t half[2];
    std::memcpy(half, &hits, sizeof half);
    return (half[0] | half[1]) != 0;
}

// Identifiers count only at offsets that are multiples of 4; data is the
// group of bytes read at offset base, itself a multiple of 4. A last group of
// fewer than 4 bytes is never one.
void ScanGroups(const uint8_t* data, size_t length, uint64_t base, Scan& scan)
{
    constexpr size_t kBlock = 64;
    const FourGroups mask = Splat({0xFF, 0xFF, 0xFF, 0x00});
    const FourGroups sec = Splat({'S', 'E', 'C', 0x00});
    size_t at = 0;
    for (; at + kBlock <= length; at += kBlock) {
        if (BlockMayHoldIdentifier(data + at, mask, sec)) {
            for (size_t group = at; group < at + kBlock; group += 4) {
                CheckGroup(data + group, base + group, scan);
            }
        }
    }
    for (; at + 4 <= length; at += 4) {
        CheckGroup(data + at, base + at, scan);
    }
}

// Reads the whole input once. False when it could not be read to its end.
bool ScanInput(InputFile& input, uint64_t size, ProgressMeter& meter, Scan& scan)
{
    std::vector<uint8_t> buffer(static_cast<size_t>(std::min(size, kScanChunk)));
    input.Seek(0);
    for (uint64_t offset = 0; offset < size;) {
        meter.Report(offset, size);
        const uint64_t end = std::min({size, ProgressMeter::NextChange(offset, size, 4), offset + kScanChunk});
        const auto length = static_cast<size_t>(end - offset);
        if (input.Read(buffer.data(), length) != length) {
            return false;
        }
        ScanGroups(buffer.data(), length, offset, scan);
        offset = end;
    }
    return true;
}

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

void WriteDirectory(OutputFile& output, const std::vector<FoundSection>& sections, uint64_t endOfData)
{
    const auto start = static_cast<uint32_t>(output.Size());
    const uint8_t id[4] = {'S', 'E', 'C', SectionDirectory};
    output.Write(id, sizeof id);
    output.WriteU32LE(DirectoryFormatVersion);
    output.WriteU32LE(static_cast<uint32_t>(sections.size()));
    for (size_t i = 0; i < sections.size(); ++i) {
        // Each section runs up to the next identifier; the last one up to the
        // end of the data.
        const uint64_t next = i + 1 < sections.size() ? sections[i + 1].Offset : endOfData;
        output.WriteU32LE(sections[i].Offset);
        output.WriteU32LE(static_cast<uint32_t>(next - sections[i].Offset));
        const SectionType& type = TypeOf(sections[i].Kind);
        output.Write(reinterpret_cast<const uint8_t*>(type.data()), type.size());
    }
    output.WriteU32LE(start);
}

} // namespace

RestoreResult RestoreX3F(JobRecord& job, const std::string& camfFile, OperationHooks& hooks, FileSystem& fs)
{
    hooks.ShowProgressPanel();
    hooks.SetProgressCaption(std::string(kScanningCaption));
    const auto finish = [&](Outcome outcome) {
        hooks.HideProgressPanel();
        SetStatus(job, outcome);
        return RestoreResult{outcome};
    };

    InputFile input(fs);
    if (!input.Open(job.InputPath)) {
        return finish(Outcome::FileNotFound);
    }
    const uint64_t size = FileLength(input);
    if (size < 4) {
        return finish(Outcome::ZeroLengthFile);
    }
    if (size > LargestX3FSize) {
        return finish(Outcome::CorruptFile);
    }

    ProgressMeter meter(hooks);
    Scan scan;
    if (!ScanInput(input, size, meter, scan)) {
        return finish(Outcome::ReadError);
    }

    // The data end at the last directory identifier; with none, or only one
    // at the very start, the whole file is kept. Identifiers at or after that
    // point name bytes that are not copied, so they are not listed.
    const uint64_t kept = scan.lastDirectory != 0 ? scan.lastDirectory : size;
    auto& sections = scan.sections;
    sections.erase(
        std::find_if(sections.begin(), sections.end(), [kept](const FoundSection& s) { return s.Offset >= kept; }),
        sections.end());
    const bool camfFound =
        std::any_of(sections.begin(), sections.end(), [](const FoundSection& s) { return s.Kind == SectionCamf; });

    uint64_t expectedCamfSize = 0;
    if (!camfFound) {
        job.CamfPath = camfFile;
        InputFile probe(fs);
        if (!probe.Open(job.CamfPath)) {
            hooks.HideProgressPanel();
            hooks.ShowFailureDialog();
            return {};
        }
        expectedCamfSize = FileLength(probe);
    }

    hooks.SetProgressCaption(std::string(kCopyingCaption));
    OutputFile output(fs);
    if (!output.Open(job.OutputPath, input)) {
        return finish(Outcome::WriteError);
    }
    output.Reserve(RestoredSize(kept + expectedCamfSize, sections.size() + (camfFound ? 0 : 1)));
    if (output.Failed()) {
        return finish(Outcome::WriteError);
    }
    if (!CopyKeptBytes(input, output, kept, meter)) {
        return finish(output.Failed() ? Outcome::WriteError : Outcome::ReadError);
    }

    uint64_t endOfData = kept;
    if (!camfFound) {
        InputFile camf(fs);
        if (!camf.Open(job.CamfPath)) {
            return finish(Outcome::ReadError);
        }
        if (output.WouldReplace(camf)) {
            return finish(Outcome::WriteError);
        }
        const uint64_t camfSize = FileLength(camf);
        camf.Seek(0);
        const uint64_t copied = CopyBytes(camf, output, camfSize);
        if (camf.Failed()) {
            return finish(Outcome::ReadError);
        }
        sections.push_back({static_cast<uint32_t>(kept), SectionCamf});
        endOfData = kept + copied;
    }

    // Offsets, lengths and the pointer are 32-bit: a file that would not fit
    // them cannot be written as an X3F file.
    if (RestoredSize(endOfData, sections.size()) > LargestX3FSize) {
        return finish(Outcome::WriteError);
    }
    WriteDirectory(output, sections, endOfData);

    return finish(CommitOutput(input, output).value_or(Outcome::Created));
}

} // namespace tamberlin
