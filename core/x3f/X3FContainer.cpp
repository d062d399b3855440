#include "core/x3f/X3FContainer.h"

#include "core/x3f/X3FRules.h"

#include <algorithm>
#include <cstring>
#include <optional>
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

// Where the directory lies: the file's size, and the position and value
// of the pointer at its end.
struct DirectoryPlace {
    uint64_t size = 0;
    uint64_t pointerAt = 0;
    uint32_t pointer = 0;
};

// Opens path into file and reads the directory pointer; the failure when
// the file cannot hold one.
std::optional<Outcome> FindDirectory(InputFile& file, const std::string& path, DirectoryPlace& place)
{
    if (!file.Open(path)) {
        return Outcome::FileNotFound;
    }
    place.size = FileLength(file);
    if (place.size < DirectoryPointerSize) {
        return Outcome::ZeroLengthFile;
    }
    if (place.size > LargestX3FSize) {
        return Outcome::CorruptFile;
    }
    place.pointerAt = place.size - DirectoryPointerSize;
    file.Seek(place.pointerAt);
    place.pointer = file.ReadU32LE();
    return std::nullopt;
}

// The directory's entries in order, read from the file's windows a piece at
// a time. Entries are read only where all 12 bytes lie before the pointer,
// and they must end exactly at it: anything else is not a directory. An
// entry equal to the one before it passes or fails the same way and lies as
// far inside the file: it changes nothing, and is passed over.
class EntryReader {
public:
    enum class Step { Entry, End, NotADirectory };

    EntryReader(InputFile& file, const DirectoryPlace& place)
        : file_(file), position_(uint64_t{place.pointer} + DirectoryHeaderSize), end_(place.pointerAt)
    {
    }

    // The next entry that differs from the one before; End at the pointer
    // or once a read failed.
    Step Next(DirectoryEntry& entry)
    {
        while (!file_.Failed() && position_ != end_) {
            if (position_ + DirectoryEntrySize > end_) {
                return Step::NotADirectory;
            }
            const std::span<const uint8_t> bytes =
                file_.Peek(position_, static_cast<size_t>(std::min<uint64_t>(end_ - position_, kLargestPeek)));
            if (visited_) {
                if (const size_t repeated = RepeatedEntries(bytes, raw_)) {
                    position_ += repeated * DirectoryEntrySize;
                    continue;
                }
            }
            Take(bytes);
            position_ += DirectoryEntrySize;
            visited_ = true;
            entry = EntryAt(raw_);
            return Step::Entry;
        }
        return Step::End;
    }

private:
    // Keeps the entry at the start of bytes.
    void Take(std::span<const uint8_t> bytes)
    {
        if (bytes.size() >= DirectoryEntrySize) {
            std::memcpy(raw_, bytes.data(), DirectoryEntrySize);
            return;
        }
        // Split between two reads of the window, or cut short by a file
        // that shrank: the plain way, missing bytes as zeros.
        std::memset(raw_, 0, sizeof raw_);
        file_.Seek(position_);
        file_.Read(raw_, sizeof raw_);
    }

    InputFile& file_;
    uint64_t position_;
    uint64_t end_;
    uint8_t raw_[DirectoryEntrySize] = {};
    bool visited_ = false;
};

} // namespace

WalkResult WalkDirectory(InputFile& file, const std::string& path, EntryTest test, Keep keep)
{
    DirectoryPlace place;
    if (const std::optional<Outcome> failure = FindDirectory(file, path, place)) {
        return Failure(*failure);
    }
    WalkResult result;
    uint64_t keptBytes = 0;
    EntryReader entries(file, place);
    DirectoryEntry entry;
    for (;;) {
        const EntryReader::Step step = entries.Next(entry);
        if (step == EntryReader::Step::End) {
            break;
        }
        if (step == EntryReader::Step::NotADirectory) {
            return Failure(Outcome::CorruptFile);
        }
        // The test comes first, then the bound: an entry out of range ends
        // the walk even after a match.
        const bool passed = test(entry, file);
        if (file.Failed()) {
            break;
        }
        if (entry.Offset > place.size) {
            return Failure(Outcome::CorruptFile);
        }
        // A length that runs past the end counts for the bytes there are:
        // a damaged entry's claim does not outweigh a whole preview.
        const uint64_t inFile = std::min<uint64_t>(entry.Length, place.size - entry.Offset);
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

std::vector<DirectoryEntry> DirectoryEntries(InputFile& file, const std::string& path, size_t most)
{
    DirectoryPlace place;
    if (FindDirectory(file, path, place)) {
        return {};
    }
    std::vector<DirectoryEntry> listed;
    EntryReader entries(file, place);
    DirectoryEntry entry;
    for (;;) {
        const EntryReader::Step step = entries.Next(entry);
        if (step == EntryReader::Step::End || listed.size() == most) {
            break;
        }
        if (step == EntryReader::Step::NotADirectory || entry.Offset > place.size) {
            return {};
        }
        listed.push_back(entry);
    }
    return file.Failed() ? std::vector<DirectoryEntry>() : listed;
}

} // namespace tamberlin
