#include "core/X3FContainer.h"

#include <cstring>

namespace tamberlin {

namespace {

uint32_t U32LE(const uint8_t* bytes)
{
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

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

WalkResult WalkDirectory(InputFile& file, const std::string& path, EntryTest test)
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
    // Entries are read only where all 12 bytes lie before the pointer, and
    // they must end exactly at it: anything else is not a directory.
    uint64_t position = uint64_t{pointer} + DirectoryHeaderSize;
    while (!file.Failed() && position != pointerAt) {
        if (position + DirectoryEntrySize > pointerAt) {
            return Failure(Outcome::CorruptFile);
        }
        uint8_t raw[DirectoryEntrySize] = {};
        file.Seek(position);
        file.Read(raw, sizeof raw);
        position += DirectoryEntrySize;

        DirectoryEntry entry;
        entry.Offset = U32LE(raw);
        entry.Length = U32LE(raw + 4);
        std::memcpy(entry.Type.data(), raw + 8, entry.Type.size());

        // The test comes first, then the bound: an entry out of range ends
        // the walk even after a match.
        const bool passed = test(entry, file);
        if (file.Failed()) {
            break;
        }
        if (passed) {
            result.Offset = entry.Offset;
            result.Length = entry.Length;
        }
        if (entry.Offset > size) {
            return Failure(Outcome::CorruptFile);
        }
    }
    if (file.Failed()) {
        return Failure(Outcome::ReadError);
    }
    return result;
}

} // namespace tamberlin
