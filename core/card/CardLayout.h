// Where a camera card's file system lies: the allocation unit and where
// cluster 2 lies, from a FAT12/16/32 or exFAT boot sector. Every field is
// hostile: a boot sector that does not make sense is ignored.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/Sectors.h"

namespace tamberlin {

struct CardLayout {
    uint64_t bootSector = 0; // where it lies on the card
    uint64_t dataStart = 0;  // where cluster 2 lies
    uint64_t clusterSize = 0;
    uint64_t clusterCount = 0;
    bool exFat = false;
    // The first allocation table: where it lies, how long it is, and how
    // wide its entries are (12, 16 or 32 bits).
    uint64_t fatStart = 0;
    uint64_t fatBytes = 0;
    unsigned fatBits = 32;
    // The root folder: FAT12 and FAT16 keep it in a fixed place before the
    // data area, FAT32 and exFAT in a chain of clusters from rootCluster.
    uint64_t rootStart = 0;
    uint64_t rootBytes = 0;
    uint64_t rootCluster = 0;

    // Where cluster lies on the card; nullopt for a cluster the card has not.
    std::optional<uint64_t> ClusterAt(uint64_t cluster) const;
    // The cluster that begins at position; nullopt between clusters.
    std::optional<uint64_t> ClusterOf(uint64_t position) const;
};

// The layout a boot sector at position describes, when bytes (a sector of
// kSectorSize) hold one whose fields fit a card of cardSize bytes.
std::optional<CardLayout> ReadBootSector(const uint8_t* bytes, uint64_t position, uint64_t cardSize);

} // namespace tamberlin
