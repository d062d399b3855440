#include "core/FileTable.h"

#include <algorithm>
#include <cstring>

#include "core/LittleEndian.h"
#include <optional>

namespace tamberlin {

namespace {

// More entries than a card's camera folders hold; past it the rest are not read.
constexpr size_t kMostEntries = size_t{1} << 16;
constexpr size_t kEntrySize = 32;
constexpr uint8_t kDeleted = 0xE5;
constexpr uint8_t kLongName = 0x0F;
constexpr uint8_t kVolumeLabel = 0x08;
constexpr uint8_t kFolder = 0x10;

// The checksum a long name's entries carry of the short name they belong to.
uint8_t ShortNameChecksum(const uint8_t* name)
{
    uint8_t sum = 0;
    for (size_t i = 0; i < 11; ++i) {
        sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) + name[i]);
    }
    return sum;
}

bool IsShortNameByte(uint8_t byte)
{
    return byte >= 0x20 && std::strchr("\"*+,./:;<=>?[\\]|", byte) == nullptr && byte != 0x7F;
}

std::string Trimmed(const uint8_t* bytes, size_t count, bool lower)
{
    std::string text(reinterpret_cast<const char*>(bytes), count);
    while (!text.empty() && text.back() == ' ') {
        text.pop_back();
    }
    if (lower) {
        std::transform(text.begin(), text.end(), text.begin(),
                       [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    }
    return text;
}

std::string Extension(const std::string& name)
{
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

} // namespace

void FileTableReader::Sector(const uint8_t* bytes, uint64_t position)
{
    if (full_) {
        return;
    }
    if (layout_.exFat) {
        ExFatSector(bytes, position);
        return;
    }
    if (folderEnd_ != 0 && position >= folderEnd_) {
        EndFolder();
    }
    if (folderEnd_ == 0) {
        // A folder's first cluster opens with "." naming that very cluster,
        // then "..".
        if (bytes[0] != '.' || std::memcmp(bytes, ".          ", 11) != 0 || (bytes[11] & kFolder) == 0 ||
            std::memcmp(bytes + kEntrySize, "..         ", 11) != 0) {
            return;
        }
        const std::optional<uint64_t> cluster = layout_.ClusterOf(position);
        if (!cluster) {
            return;
        }
        const uint64_t named = uint64_t{U16LE(bytes + 20)} << 16 | U16LE(bytes + 26);
        // FAT12 and FAT16 keep other things in the high half.
        if (named != *cluster && (named & 0xFFFF) != (*cluster & 0xFFFF)) {
            return;
        }
        folderEnd_ = position + layout_.clusterSize;
        folderFirst_ = entries_.size();
        longName_.clear();
        longChecksum_ = -1;
        bytes += 2 * kEntrySize;
        for (size_t at = 2 * kEntrySize; at < kBootSectorSize && folderEnd_ != 0;
             at += kEntrySize, bytes += kEntrySize) {
            Entry(bytes);
        }
        return;
    }
    for (size_t at = 0; at < kBootSectorSize && folderEnd_ != 0; at += kEntrySize) {
        Entry(bytes + at);
    }
}

void FileTableReader::Entry(const uint8_t* entry)
{
    const uint8_t first = entry[0];
    const uint8_t attributes = entry[11];
    if (first == 0) {
        EndFolder(); // no entry was ever made past here
        return;
    }
    if (attributes == kLongName) {
        // Up to 13 characters, the last part of the name first.
        static constexpr size_t kCharacters[] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
        std::u16string part;
        for (const size_t at : kCharacters) {
            const char16_t c = static_cast<char16_t>(U16LE(entry + at));
            if (c == 0 || c == 0xFFFF) {
                break;
            }
            part += c;
        }
        if (longChecksum_ != entry[13]) {
            longName_.clear();
        }
        longName_ = part + longName_;
        longChecksum_ = entry[13];
        return;
    }
    const std::u16string longName = std::move(longName_);
    const int longChecksum = longChecksum_;
    longName_.clear();
    longChecksum_ = -1;
    if ((attributes & 0xC0) != 0) {
        EndFolder(); // not a folder entry: the cluster was not a folder after all
        return;
    }
    for (size_t i = 1; i < 11; ++i) {
        if (!IsShortNameByte(entry[i])) {
            EndFolder();
            return;
        }
    }
    if ((attributes & (kVolumeLabel | kFolder)) != 0) {
        return;
    }
    const bool deleted = first == kDeleted;
    if (!deleted && !IsShortNameByte(first == 0x05 ? 'A' : first)) {
        EndFolder();
        return;
    }
    uint8_t shortName[11];
    std::memcpy(shortName, entry, 11);
    if (first == 0x05) {
        shortName[0] = kDeleted; // a name that really starts with 0xE5
    }
    TableEntry file;
    file.deleted = deleted;
    file.size = U32LE(entry + 28);
    file.firstCluster = U16LE(entry + 26);
    if (layout_.clusterCount >= 65525) {
        file.firstCluster |= uint64_t{U16LE(entry + 20)} << 16;
    }
    // The long name, when its checksum names this entry: for a deleted one,
    // the checksum also tells its lost first letter.
    bool named = false;
    if (!longName.empty() && longChecksum >= 0) {
        for (unsigned letter = deleted ? 0x20 : shortName[0]; letter <= (deleted ? 0x7Eu : shortName[0]); ++letter) {
            shortName[0] = static_cast<uint8_t>(letter);
            if (IsShortNameByte(shortName[0]) && ShortNameChecksum(shortName) == longChecksum) {
                named = true;
                break;
            }
        }
    }
    if (named) {
        for (const char16_t c : longName) {
            file.name += c < 0x80 ? static_cast<char>(c) : '_';
        }
    } else {
        const std::string base = Trimmed(shortName, 8, (entry[12] & 0x08) != 0);
        const std::string extension = Trimmed(shortName + 8, 3, (entry[12] & 0x10) != 0);
        file.name = base + (extension.empty() ? "" : "." + extension);
        if (deleted) {
            file.name[0] = '\0'; // filled in from the neighbours at the folder's end
            file.letterGuessed = true;
        }
    }
    Add(std::move(file));
}

void FileTableReader::Add(TableEntry entry)
{
    if (entry.name.empty() || entry.size == 0) {
        return;
    }
    if (entries_.size() == kMostEntries) {
        full_ = true;
        EndFolder();
        return;
    }
    entries_.push_back(std::move(entry));
}

void FileTableReader::ExFatSector(const uint8_t* bytes, uint64_t position)
{
    if (carryEnd_ != position) {
        carry_.clear();
    }
    carryEnd_ = position + kBootSectorSize;
    if (carry_.empty()) {
        bool mayHoldSet = false;
        for (size_t at = 0; at < kBootSectorSize; at += kEntrySize) {
            mayHoldSet |= (bytes[at] & 0x7F) == 0x05;
        }
        if (!mayHoldSet) {
            return;
        }
    }
    std::vector<uint8_t> window = std::move(carry_);
    window.insert(window.end(), bytes, bytes + kBootSectorSize);
    size_t at = 0;
    for (; at + kEntrySize <= window.size(); at += kEntrySize) {
        // A file entry, in use (0x85) or deleted (0x05), and its secondary
        // entries: a stream extension, then the name.
        if ((window[at] & 0x7F) != 0x05 || window[at + 1] < 2 || window[at + 1] > 18) {
            continue;
        }
        const size_t secondaries = window[at + 1];
        if (at + (secondaries + 1) * kEntrySize > window.size()) {
            break; // the rest comes with the next sector
        }
        if (ExFatSet(window.data() + at, secondaries)) {
            at += secondaries * kEntrySize;
        }
    }
    carry_.assign(window.begin() + static_cast<std::ptrdiff_t>(std::min(at, window.size())), window.end());
}

bool FileTableReader::ExFatSet(const uint8_t* set, size_t secondaries)
{
    const uint8_t inUse = set[0] & 0x80;
    const uint8_t* stream = set + kEntrySize;
    if (stream[0] != (0x40 | inUse)) {
        return false;
    }
    // The set's checksum, over every byte but its own, with each entry's
    // type as it was in use: a deleted set clears only that bit.
    uint16_t sum = 0;
    for (size_t i = 0; i < (secondaries + 1) * kEntrySize; ++i) {
        if (i == 2 || i == 3) {
            continue;
        }
        const uint8_t byte = i % kEntrySize == 0 ? static_cast<uint8_t>(set[i] | 0x80) : set[i];
        sum = static_cast<uint16_t>(((sum & 1) != 0 ? 0x8000 : 0) + (sum >> 1) + byte);
    }
    if (sum != U16LE(set + 2)) {
        return false;
    }
    const size_t length = stream[3];
    if ((U16LE(set + 4) & kFolder) != 0 || length == 0 || (length + 14) / 15 > secondaries - 1) {
        return true; // a folder's, or no name: a set all the same
    }
    TableEntry file;
    file.deleted = inUse == 0;
    file.firstCluster = U32LE(stream + 20);
    const uint64_t size = U32LE(stream + 24) | uint64_t{U32LE(stream + 28)} << 32;
    file.size = size;
    for (size_t i = 0; i < length; ++i) {
        const uint8_t* name = set + (2 + i / 15) * kEntrySize;
        if (name[0] != (0x41 | inUse)) {
            return true;
        }
        const uint16_t c = U16LE(name + 2 + 2 * (i % 15));
        file.name += c > 0 && c < 0x80 ? static_cast<char>(c) : '_';
    }
    Add(std::move(file));
    return true;
}

void FileTableReader::EndFolder()
{
    folderEnd_ = 0;
    // A deleted entry's first letter is the one its nearest neighbours of
    // the same kind agree on, where their letters are known ("SDIM0041.X3F"
    // and "SDIM0043.X3F" around "?DIM0042.X3F").
    const auto known = [](const TableEntry& entry) { return !entry.name.empty() && entry.name[0] != '\0'; };
    const size_t end = entries_.size();
    std::vector<char> letters(end - folderFirst_, '_');
    for (size_t i = folderFirst_; i < end; ++i) {
        if (known(entries_[i])) {
            continue;
        }
        const std::string kind = Extension(entries_[i].name);
        const auto like = [&](const TableEntry& other) {
            return known(other) && Extension(other.name) == kind && other.name.size() == entries_[i].name.size();
        };
        std::optional<char> before, after;
        for (size_t j = i; j > folderFirst_; --j) {
            if (like(entries_[j - 1])) {
                before = entries_[j - 1].name[0];
                break;
            }
        }
        for (size_t j = i + 1; j < end; ++j) {
            if (like(entries_[j])) {
                after = entries_[j].name[0];
                break;
            }
        }
        if ((before || after) && (!before || !after || *before == *after)) {
            letters[i - folderFirst_] = before ? *before : *after;
        }
    }
    for (size_t i = folderFirst_; i < end; ++i) {
        if (!known(entries_[i])) {
            entries_[i].name[0] = letters[i - folderFirst_];
        }
    }
    folderFirst_ = end;
}

} // namespace tamberlin
