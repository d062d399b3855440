#include "core/x3f/X3FContainer.h"

#include "core/x3f/X3FRules.h"

#include <algorithm>
#include <cstring>
#include <span>

namespace tamberlin {

namespace {

// The most of the directory the walk looks at in one piece.
constexpr uint64_t kLargestPeek = uint64_t{1} << 20;

WalkResult Failure(Outcome status)
{
    WalkResult result;
    result.Status = status;
    return result;
}

} // namespace

bool IsJpegImageEntry(const DirectoryEntry& entry, InputFile& file)
{
    uint8_t format = 0;
    return file.ReadByteAt(uint64_t{entry.Offset} + DataFormatOffset, format) && format == ImageFormatJpeg;
}

bool IsCamfEntry(const DirectoryEntry& entry, InputFile&) { return entry.Type == TypeCamf; }

bool IsPropertiesEntry(const DirectoryEntry& entry, InputFile&) { return entry.Type == TypeProperties; }

namespace {

// How many whole entries at the start of bytes repeat previous, the 12 bytes
// of the entry before them. A zero-filled file, what a failing card often
// leaves, is a directory of millions of equal entries: compared in long
// runs, they cost no more than reading them.
size_t RepeatedEntries(std::span<const uint8_t> bytes, const uint8_t (&previous)[DirectoryEntrySize])
{
    const size_t whole = bytes.size() / DirectoryEntrySize;
    if (whole == 0 || std::memcmp(bytes.data(), previous, DirectoryEntrySize) != 0) {
        return 0;
    }
    // Entry k repeats entry k - 1 when the bytes are periodic: compare the
    // entries with themselves shifted by one, a block of entries at a time.
    constexpr size_t kBlockEntries = 256;
    size_t repeated = 1;
    while (repeated < whole) {
        const size_t block = std::min(kBlockEntries, whole - repeated);
        const uint8_t* at = bytes.data() + repeated * DirectoryEntrySize;
        if (std::memcmp(at, at - DirectoryEntrySize, block * DirectoryEntrySize) == 0) {
            repeated += block;
            continue;
        }
        while (std::memcmp(at, at - DirectoryEntrySize, DirectoryEntrySize) == 0) {
            ++repeated;
            at += DirectoryEntrySize;
        }
        break;
    }
    return repeated;
}

} // namespace

WalkResult WalkDirectory(InputFile& file, const std::string& path, EntryTest test, Keep keep)
{
    if (!file.Open(path)) {
        return Failure(Outcome::FileNotFound);
    }
    const uint64_t size = FileLength(file);
    if (size < DirectoryPointerSize) {
        return Failure(Outcome::ZeroLengthFile);
    }
    if (size > LargestX3FSize) {
        return Failure(Outcome::CorruptFile);
    }
    const uint64_t pointerAt = size - DirectoryPointerSize;
    file.Seek(pointerAt);
    const uint32_t pointer = file.ReadU32LE();

    WalkResult result;
    uint64_t keptBytes = 0;
    // Entries are read only where all 12 bytes lie before the pointer, and
    // they must end exactly at it: anything else is not a directory.
    uint64_t position = uint64_t{pointer} + DirectoryHeaderSize;
    uint8_t raw[DirectoryEntrySize] = {};
    bool visited = false;
    while (!file.Failed() && position != pointerAt) {
        if (position + DirectoryEntrySize > pointerAt) {
            return Failure(Outcome::CorruptFile);
        }
        const std::span<const uint8_t> bytes =
            file.Peek(position, static_cast<size_t>(std::min<uint64_t>(pointerAt - position, kLargestPeek)));
        // An entry equal to the one before it passes or fails the same way
        // and lies as far inside the file: it changes nothing.
        if (visited) {
            if (const size_t repeated = RepeatedEntries(bytes, raw)) {
                position += repeated * DirectoryEntrySize;
                continue;
            }
        }
        if (bytes.size() >= DirectoryEntrySize) {
            std::memcpy(raw, bytes.data(), DirectoryEntrySize);
        } else {
            // Split between two reads of the window, or cut short by a file
            // that shrank: the plain way, missing bytes as zeros.
            std::memset(raw, 0, sizeof raw);
            file.Seek(position);
            file.Read(raw, sizeof raw);
        }
        position += DirectoryEntrySize;
        visited = true;

        const DirectoryEntry entry = EntryAt(raw);

        // The test comes first, then the bound: an entry out of range ends
        // the walk even after a match.
        const bool passed = test(entry, file);
        if (file.Failed()) {
            break;
        }
        if (entry.Offset > size) {
            return Failure(Outcome::CorruptFile);
        }
        // A length that runs past the end counts for the bytes there are:
        // a damaged entry's claim does not outweigh a whole preview.
        const uint64_t inFile = std::min<uint64_t>(entry.Length, size - entry.Offset);
        if (passed && (keep == Keep::Last || inFile >= keptBytes)) {
            result.Offset = entry.Offset;
            result.Length = entry.Length;
            keptBytes = inFile;
        }
    }
    if (file.Failed()) {
        return Failure(Outcome::ReadError);
    }
    return result;
}

} // namespace tamberlin
