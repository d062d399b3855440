// A card's allocation table (the FAT of FAT12, FAT16, FAT32 and exFAT), as
// it streams past, kept in little memory whatever its size: the runs of
// free clusters, and the entries that do not simply point at the next
// cluster. From it: every file's chain of clusters, and which clusters a
// live file holds. Every entry is hostile: a chain ends at the first entry
// that does not make sense, and a table that would take more memory than
// any card's needs is given up as unknown.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace tamberlin {

// Clusters [first, end).
struct ClusterRun {
    uint64_t first = 0;
    uint64_t end = 0;
};

class AllocationTable {
public:
    // bits: 12, 16 or 32 (exFAT's and FAT32's); clusters: how many the card
    // has, from cluster 2 on. exFAT keeps no chain for a file whose clusters
    // follow one another: there the bitmap alone tells what is in use.
    AllocationTable(unsigned bits, uint64_t clusters, bool bitmapDecides = false);

    // The table's bytes from offset within it (a multiple of kSectorSize), in order;
    // readable false for a sector that could not be read: the clusters it
    // describes are then of unknown state.
    void Sector(const uint8_t* bytes, uint64_t offset, bool readable);

    // exFAT keeps which clusters are in use in a bitmap of its own: its
    // bytes from offset on, in order. Once given, it decides what is in use.
    void BitmapBytes(const uint8_t* bytes, uint64_t offset, size_t count, bool readable);

    // Whether every entry was read and kept.
    bool Complete() const;
    bool GivenUp() const { return givenUp_; }

    // The entry of cluster: the next cluster of its chain, 0 for a free one,
    // or an end or bad mark; nullopt when it was not read.
    std::optional<uint64_t> Next(uint64_t cluster) const;

    // The chain from first, as runs of clusters, at most most clusters
    // long; nullopt when it breaks (a free or unread entry, a loop, a
    // cluster the card has not) before its end mark.
    std::optional<std::vector<ClusterRun>> Chain(uint64_t first, uint64_t most) const;

    // The clusters in use (FAT: a non-zero entry; exFAT: the bitmap's), and
    // those whose state was not read; each in order.
    std::vector<ClusterRun> InUse() const;
    std::vector<ClusterRun> Unknown() const;

private:
    void Entry(uint64_t cluster, uint64_t value);
    void Unread(uint64_t from, uint64_t to);
    bool IsEnd(uint64_t value) const;

    unsigned bits_;
    uint64_t clusters_;                                // the card's, from cluster 2 on
    uint64_t read_ = 0;                                // entries read so far, from cluster 0
    std::vector<ClusterRun> free_;                     // runs of free entries
    std::vector<ClusterRun> unknown_;                  // entries not read
    std::vector<std::pair<uint64_t, uint64_t>> jumps_; // cluster and entry, where the entry is not cluster + 1
    std::vector<uint8_t> carry_;                       // FAT12: the half entry a sector ends with
    // exFAT's bitmap: runs of clusters in use, and runs not read.
    bool bitmapDecides_;
    bool bitmap_ = false;
    std::vector<ClusterRun> bitmapUsed_, bitmapUnknown_;
    uint64_t bitmapRead_ = 0;
    bool givenUp_ = false;
};

} // namespace tamberlin
