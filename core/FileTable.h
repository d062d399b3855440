// The files a camera card's folders list, read from its bytes as they
// stream past: names, first clusters and sizes, deleted entries included.
// Every field is hostile: an entry that does not make sense is ignored.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/CardLayout.h"

namespace tamberlin {

// A file a FAT folder lists.
struct TableEntry {
    std::string name; // as the card gives it, the lost first letter filled in
    uint64_t firstCluster = 0;
    uint64_t size = 0;
    bool deleted = false;
    bool letterGuessed = false; // the first letter came from the neighbours' names, or is "_"
};

// Reads FAT folders out of the sectors of a card, given in card order: a
// folder cluster is known by its "." entry, which names the cluster itself.
// Only the first cluster of each folder is read (a camera's folder of a few
// hundred photos fits one). On exFAT, every file's entry set is known by
// its checksum wherever it lies, and keeps a deleted file's whole name.
class FileTableReader {
public:
    explicit FileTableReader(const CardLayout& layout) : layout_(layout) {}

    // The 512 bytes at position, which lies on a sector.
    void Sector(const uint8_t* bytes, uint64_t position);

    // The files found so far, folder by folder in card order.
    const std::vector<TableEntry>& Entries() const { return entries_; }
    bool Full() const { return full_; }

private:
    void Entry(const uint8_t* entry);
    void EndFolder();
    void ExFatSector(const uint8_t* bytes, uint64_t position);
    bool ExFatSet(const uint8_t* set, size_t secondaries);
    void Add(TableEntry entry);

    CardLayout layout_;
    uint64_t folderEnd_ = 0;  // the folder cluster being read ends here; 0 when none is
    size_t folderFirst_ = 0;  // its first entry in entries_
    std::u16string longName_; // the long-name entries before the next short one
    int longChecksum_ = -1;
    std::vector<TableEntry> entries_;
    bool full_ = false;
    // exFAT: the end of the sector before, where an entry set may begin.
    std::vector<uint8_t> carry_;
    uint64_t carryEnd_ = 0;
};

} // namespace tamberlin
