#include "core/card/FolderEntries.h"

#include <algorithm>
#include <cstring>

#include <optional>

#include "core/LittleEndian.h"
#include "core/Sectors.h"

namespace tamberlin {

namespace {

constexpr uint8_t kDeleted = 0xE5;
constexpr uint8_t kLongName = 0x0F;
constexpr uint8_t kVolumeLabel = 0x08;
// Byte 12 of a short entry: its name's base and extension in lower case.
constexpr uint8_t kLowerBase = 0x08;
constexpr uint8_t kLowerExtension = 0x10;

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

std::string Narrowed(const std::u16string& name)
{
    std::string narrow;
    for (const char16_t c : name) {
        narrow += c > 0 && c < 0x80 ? static_cast<char>(c) : '_';
    }
    return narrow;
}

// The long name whose checksum names this short entry: for a deleted one,
// the checksum also tells its lost first letter (set in shortName).
bool LongNameFits(uint8_t (&shortName)[11], bool deleted, int checksum)
{
    if (checksum < 0) {
        return false;
    }
    const unsigned from = deleted ? 0x20 : shortName[0];
    const unsigned to = deleted ? 0x7Eu : shortName[0];
    for (unsigned letter = from; letter <= to; ++letter) {
        shortName[0] = static_cast<uint8_t>(letter);
        if (IsShortNameByte(shortName[0]) && ShortNameChecksum(shortName) == checksum) {
            return true;
        }
    }
    return false;
}

} // namespace

void FatFolderReader::LongNamePart(const uint8_t* entry)
{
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
        longName_.clear(); // another name's
        longTooLong_ = false;
    }
    longChecksum_ = entry[13];
    // Longer than any name: no name, however many parts follow.
    longTooLong_ = longTooLong_ || longName_.size() + part.size() > kLongestName;
    if (longTooLong_) {
        longName_.clear();
    } else {
        longName_.insert(0, part);
    }
}

uint64_t FatFirstCluster(const uint8_t* entry, bool highHalf)
{
    return U16LE(entry + 26) | (highHalf ? uint64_t{U16LE(entry + 20)} << 16 : 0);
}

void FatFolderReader::Unreadable()
{
    longName_.clear();
    longChecksum_ = -1;
    longTooLong_ = false;
}

bool FatFolderReader::Entry(const uint8_t* entry)
{
    const uint8_t first = entry[0];
    const uint8_t attributes = entry[11];
    if (first == 0 || Count() >= kMostFolderEntries) {
        return false; // no entry was ever made past here
    }
    if (attributes == kLongName) {
        LongNamePart(entry);
        return true;
    }
    const std::u16string longName = std::move(longName_);
    const int longChecksum = longChecksum_;
    Unreadable();
    if (first == '.' && (attributes & kFolderAttribute) != 0 &&
        std::all_of(entry + 1, entry + 11, [](uint8_t byte) { return byte == '.' || byte == ' '; })) {
        ++skipped_; // "." and ".."
        return true;
    }
    // Not a folder entry: the cluster was not a folder after all.
    if ((attributes & 0xC0) != 0 || !std::all_of(entry + 1, entry + 11, IsShortNameByte)) {
        return false;
    }
    const bool deleted = first == kDeleted;
    if ((attributes & kVolumeLabel) != 0) {
        ++skipped_;
        return true;
    }
    if (!deleted && !IsShortNameByte(first == 0x05 ? 'A' : first)) {
        return false;
    }
    uint8_t shortName[11];
    std::memcpy(shortName, entry, 11);
    if (first == 0x05) {
        shortName[0] = kDeleted; // a name that really starts with 0xE5
    }
    FolderItem item;
    item.deleted = deleted;
    item.folder = (attributes & kFolderAttribute) != 0;
    item.size = U32LE(entry + 28);
    item.firstCluster = FatFirstCluster(entry, highHalf_);
    if (!longName.empty() && LongNameFits(shortName, deleted, longChecksum)) {
        item.name = Narrowed(longName);
    } else {
        const std::string base = Trimmed(shortName, 8, (entry[12] & kLowerBase) != 0);
        const std::string extension = Trimmed(shortName + 8, 3, (entry[12] & kLowerExtension) != 0);
        item.name = base + (extension.empty() ? "" : "." + extension);
        if (deleted) {
            item.name[0] = '\0'; // filled in from the neighbours at the folder's end
            item.letterGuessed = true;
        }
    }
    if (item.name.empty() || (!item.folder && item.size == 0)) {
        ++skipped_;
        return true;
    }
    items_.push_back(std::move(item));
    return true;
}

std::vector<FolderItem> FatFolderReader::Finish()
{
    GuessFirstLetters(items_);
    return std::move(items_);
}

void GuessFirstLetters(std::vector<FolderItem>& items)
{
    const auto known = [](const FolderItem& item) { return !item.name.empty() && item.name[0] != '\0'; };
    std::vector<char> letters(items.size(), '_');
    for (size_t i = 0; i < items.size(); ++i) {
        if (known(items[i])) {
            continue;
        }
        const std::string kind = Extension(items[i].name);
        const auto like = [&](const FolderItem& other) {
            return known(other) && Extension(other.name) == kind && other.name.size() == items[i].name.size();
        };
        std::optional<char> before, after;
        for (size_t j = i; j > 0 && !before; --j) {
            if (like(items[j - 1])) {
                before = items[j - 1].name[0];
            }
        }
        for (size_t j = i + 1; j < items.size() && !after; ++j) {
            if (like(items[j])) {
                after = items[j].name[0];
            }
        }
        if ((before || after) && (!before || !after || *before == *after)) {
            letters[i] = before ? *before : *after;
        }
    }
    for (size_t i = 0; i < items.size(); ++i) {
        if (!known(items[i])) {
            items[i].name[0] = letters[i];
        }
    }
}

bool ReadExFatSet(const uint8_t* set, size_t secondaries, FolderItem& item)
{
    using namespace exfat;
    const uint8_t inUse = set[0] & kInUse;
    const uint8_t* stream = set + kFolderEntrySize;
    if (secondaries < 1 || stream[0] != (kStreamEntry | inUse)) {
        return false;
    }
    // The set's checksum, over every byte but its own, with each entry's
    // type as it was in use: a deleted set clears only that bit.
    uint16_t sum = 0;
    for (size_t i = 0; i < (secondaries + 1) * kFolderEntrySize; ++i) {
        if (i == kSetChecksumAt || i == kSetChecksumAt + 1) {
            continue;
        }
        const uint8_t byte = i % kFolderEntrySize == 0 ? static_cast<uint8_t>(set[i] | kInUse) : set[i];
        sum = static_cast<uint16_t>(((sum & 1) != 0 ? 0x8000 : 0) + (sum >> 1) + byte);
    }
    if (sum != U16LE(set + kSetChecksumAt)) {
        return false;
    }
    FolderItem found;
    found.deleted = inUse == 0;
    found.folder = (U16LE(set + kAttributesAt) & kFolderAttribute) != 0;
    found.contiguous = (stream[kStreamFlagsAt] & kNoChain) != 0;
    found.firstCluster = U32LE(stream + kFirstClusterAt);
    found.size = U64LE(stream + kDataLengthAt);
    const size_t length = stream[kNameLengthAt];
    if (length == 0 || DivideRoundingUp(length, kNameCharacters) > secondaries - 1) {
        item = found; // no name: a set all the same
        return true;
    }
    for (size_t i = 0; i < length; ++i) {
        // The name entries follow the file and stream entries.
        const uint8_t* name = set + (2 + i / kNameCharacters) * kFolderEntrySize;
        if (name[0] != (kNameEntry | inUse)) {
            item = FolderItem{};
            return true;
        }
        const uint16_t c = U16LE(name + kNameAt + 2 * (i % kNameCharacters));
        found.name += c > 0 && c < 0x80 ? static_cast<char>(c) : '_';
    }
    item = std::move(found);
    return true;
}

} // namespace tamberlin
