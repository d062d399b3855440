// What a camera card's file system tells the rescue, read from its bytes as
// they stream past: the allocation unit and where cluster 2 lies (from a
// FAT12/16/32 or exFAT boot sector), and the names, first clusters and
// sizes its folders still list, deleted entries included. Every field is
// hostile: a boot sector or entry that does not make sense is ignored.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tamberlin {

struct CardLayout {
    uint64_t bootSector = 0; // where it lies on the card
    uint64_t dataStart = 0;  // where cluster 2 lies
    uint64_t clusterSize = 0;
    uint64_t clusterCount = 0;
    bool exFat = false;

    // Where cluster lies on the card; nullopt for a cluster the card has not.
    std::optional<uint64_t> ClusterAt(uint64_t cluster) const;
    // The cluster that begins at position; nullopt between clusters.
    std::optional<uint64_t> ClusterOf(uint64_t position) const;
};

inline constexpr size_t kBootSectorSize = 512;

// The layout a boot sector at position describes, when bytes (512 of them)
// hold one whose fields fit a card of cardSize bytes.
std::optional<CardLayout> ReadBootSector(const uint8_t* bytes, uint64_t position, uint64_t cardSize);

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

// The file's name, safe in any folder: only letters, digits and a few marks
// stay, anything else becomes "_"; empty when nothing of it is usable.
std::string SafeFileName(const std::string& name);

} // namespace tamberlin
