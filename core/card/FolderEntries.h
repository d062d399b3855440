// The entries of a FAT or exFAT folder, 32 bytes each, read into the files
// and folders they name, deleted ones included. Every byte is hostile: an
// entry that does not make sense ends the folder, a long name is at most
// 255 characters, and a folder gives at most so many entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tamberlin {

inline constexpr size_t kFolderEntrySize = 32;
// The most entries a FAT folder can hold; past it a folder is not read on.
inline constexpr size_t kMostFolderEntries = 65536;
// The longest name FAT and exFAT allow, in UTF-16 units.
inline constexpr size_t kLongestName = 255;

// The attribute bit of a folder's entry, FAT's and exFAT's alike.
inline constexpr uint8_t kFolderAttribute = 0x10;

// A FAT entry's first cluster: its low half, and on FAT32 (highHalf) its
// high half.
uint64_t FatFirstCluster(const uint8_t* entry, bool highHalf);

// exFAT's entries: a type byte whose top bit tells an entry in use, and
// the fields of the entries that a file's set and the allocation bitmap
// are made of.
namespace exfat {
inline constexpr uint8_t kEndOfFolder = 0x00; // no entry was ever made from here on
inline constexpr uint8_t kInUse = 0x80;
inline constexpr uint8_t kTypeMask = 0x7F;    // the type without kInUse
inline constexpr uint8_t kFileEntry = 0x05;   // opens a file's set
inline constexpr uint8_t kStreamEntry = 0x40; // the set's first secondary: where the file lies, how long
inline constexpr uint8_t kNameEntry = 0x41;   // the name, kNameCharacters at a time
inline constexpr uint8_t kBitmapEntry = 0x81; // the allocation bitmap's, in the root folder
// A file's set: a stream entry and 1 to 17 name entries (255 characters).
inline constexpr size_t kFewestSecondaries = 2;
inline constexpr size_t kMostSecondaries = 18;
inline constexpr size_t kNameCharacters = 15;
// The file entry's fields.
inline constexpr size_t kSecondaryCountAt = 1;
inline constexpr size_t kSetChecksumAt = 2;
inline constexpr size_t kAttributesAt = 4;
// The stream entry's; the bitmap entry's first cluster and length lie
// where the stream entry's do.
inline constexpr size_t kStreamFlagsAt = 1;
inline constexpr uint8_t kNoChain = 0x02; // the clusters follow one another, the FAT holds no chain
inline constexpr size_t kNameLengthAt = 3;
inline constexpr size_t kFirstClusterAt = 20;
inline constexpr size_t kDataLengthAt = 24;
// The name entry's characters, UTF-16.
inline constexpr size_t kNameAt = 2;
} // namespace exfat

// A file or folder that a folder lists.
struct FolderItem {
    std::string name; // as the card gives it; a deleted FAT entry's lost first letter filled in
    uint64_t firstCluster = 0;
    uint64_t size = 0;
    bool deleted = false;
    bool folder = false;
    bool contiguous = false;    // exFAT: its clusters follow one another, with no chain in the table
    bool letterGuessed = false; // the first letter came from the neighbours' names, or is "_"
};

// A FAT folder's entries, given in order.
class FatFolderReader {
public:
    // highHalf: on FAT32, where an entry's first cluster has a high half.
    explicit FatFolderReader(bool highHalf) : highHalf_(highHalf) {}

    // One entry; false when the folder ends before it (the end mark, or
    // bytes that are no folder's).
    bool Entry(const uint8_t* entry);
    // A sector that could not be read: its entries are lost, the folder
    // goes on after it.
    void Unreadable();
    // The files and folders named (not "." nor ".."), each deleted entry's
    // lost first letter taken from its neighbours.
    std::vector<FolderItem> Finish();
    size_t Count() const { return items_.size() + skipped_; }

private:
    void LongNamePart(const uint8_t* entry);

    bool highHalf_;
    std::u16string longName_; // the long-name entries before the next short one
    int longChecksum_ = -1;
    bool longTooLong_ = false;
    std::vector<FolderItem> items_;
    size_t skipped_ = 0;
};

// An exFAT entry set (a file entry, then secondaries: the stream extension
// and the name entries), whose checksum over every byte must hold. False
// when it is no set; item is then untouched. A set without a name, or a
// volume's, is a set all the same (true) that names nothing (empty name).
bool ReadExFatSet(const uint8_t* set, size_t secondaries, FolderItem& item);

// Every deleted FAT entry's lost first letter ('\0' in its name) as the
// nearest neighbours of the same kind agree on ("SDIM0041.X3F" and
// "SDIM0043.X3F" around "?DIM0042.X3F"), or "_".
void GuessFirstLetters(std::vector<FolderItem>& items);

} // namespace tamberlin
