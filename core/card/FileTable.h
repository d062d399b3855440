// A camera card's file table, read whole: its allocation table as the card
// streams past, then, once the data area begins, every live folder (the
// root included) through every cluster of its chain, read by position;
// every live file's chain; and as the card streams on, the folders and
// entry sets of deleted files wherever they lie (a deleted FAT folder
// through the clusters that follow its first while its entries stay
// valid). Every byte is hostile: entries, folders, chains and names are
// bounded, and memory stays a few MiB whatever the table says.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/card/AllocationTable.h"
#include "core/card/CardLayout.h"
#include "core/card/CardReader.h"
#include "core/card/FolderEntries.h"

namespace tamberlin {

// A file a folder lists.
struct TableEntry {
    std::string name; // as the card gives it, a deleted entry's lost first letter filled in
    uint64_t firstCluster = 0;
    uint64_t size = 0;
    bool deleted = false;
    bool letterGuessed = false; // the first letter came from the neighbours' names, or is "_"
    bool live = false;          // listed in a live folder and not deleted
    // A live file's bytes on the card, in order, as its chain gives them
    // (empty when it could not be followed).
    std::vector<ByteRange> places;
};

// Who holds the card's clusters, as card bytes.
struct TableOwners {
    bool known = false;             // the whole allocation table was read
    std::vector<ByteRange> live;    // clusters in use
    std::vector<ByteRange> unknown; // clusters whose state could not be read
};

class FileTableReader {
public:
    // Reads the sector (kSectorSize bytes) at a card position; false when
    // it could not be read (its bytes are then zeros).
    using SectorReader = std::function<bool(uint64_t position, uint8_t* sector)>;

    FileTableReader(const CardLayout& layout, uint64_t cardSize, SectorReader read);

    // The sector (kSectorSize bytes) at position, in card order; readable
    // false for a sector that could not be read.
    void Sector(const uint8_t* bytes, uint64_t position, bool readable);

    // The files found so far, folder by folder.
    const std::vector<TableEntry>& Entries() const { return entries_; }
    bool Full() const { return full_; }
    TableOwners Owners() const;

private:
    void ReadLiveTree();
    std::vector<FolderItem> ReadFolder(const std::vector<ByteRange>& places);
    std::vector<FolderItem> FatItems(const std::vector<uint8_t>& bytes, const std::vector<bool>& unread) const;
    std::vector<FolderItem> ExFatItems(const std::vector<uint8_t>& bytes, const std::vector<bool>& unread);
    void ReadBitmap(uint64_t firstCluster, uint64_t size);
    std::optional<std::vector<ClusterRun>> ClustersOf(const FolderItem& item) const;
    void AddLive(std::vector<FolderItem> items, std::vector<FolderItem>& folders);
    void Add(FolderItem item, bool live, std::vector<ByteRange> places = {});
    std::vector<ByteRange> Places(const std::vector<ClusterRun>& runs, uint64_t size) const;
    bool IsLiveFolderCluster(uint64_t cluster) const;
    // Whether any cluster of run is a live folder's read already.
    bool HoldsLiveFolder(const ClusterRun& run) const;

    void StreamFolderSector(const uint8_t* bytes, uint64_t position, bool readable);
    bool StartsFolder(const uint8_t* bytes, uint64_t position) const;
    void EndStreamFolder();
    void ExFatSector(const uint8_t* bytes, uint64_t position);

    CardLayout layout_;
    uint64_t cardSize_;
    SectorReader read_;
    AllocationTable table_;
    bool treeRead_ = false;
    std::vector<ClusterRun> liveFolders_; // the clusters of live folders, read by position
    std::vector<TableEntry> entries_;
    size_t nameBytes_ = 0;
    bool full_ = false;
    // A deleted FAT folder streaming past: where its cluster being read
    // ends (0 when none is), and its entries so far.
    uint64_t folderEnd_ = 0;
    std::optional<FatFolderReader> folder_;
    // exFAT: the end of the sector before, where an entry set may begin.
    std::vector<uint8_t> carry_;
    uint64_t carryEnd_ = 0;
};

// The file's name, safe in any folder: only letters, digits and a few marks
// stay, anything else becomes "_"; at most 200 characters, its extension
// kept; empty when nothing of it is usable.
std::string SafeFileName(const std::string& name);

} // namespace tamberlin
