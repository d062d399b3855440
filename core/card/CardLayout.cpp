#include "core/card/CardLayout.h"

#include <algorithm>
#include <cstring>

#include "core/LittleEndian.h"
#include "core/Sectors.h"

namespace tamberlin {

namespace {

bool IsPowerOfTwo(uint64_t value) { return value != 0 && (value & (value - 1)) == 0; }

// The largest cluster that FAT or exFAT as cameras format it uses.
constexpr uint64_t kLargestCluster = uint64_t{32} << 20;
constexpr size_t kEntrySize = 32;

std::optional<CardLayout> Checked(CardLayout layout, uint64_t cardSize)
{
    // The data area must start on the card; the clusters may run past its
    // end (an image of part of a card).
    if (!IsPowerOfTwo(layout.clusterSize) || layout.clusterSize < kSectorSize || layout.clusterSize > kLargestCluster ||
        layout.dataStart >= cardSize || layout.clusterCount == 0) {
        return std::nullopt;
    }
    return layout;
}

std::optional<CardLayout> ReadExFat(const uint8_t* bytes, uint64_t position, uint64_t cardSize)
{
    const unsigned sectorShift = bytes[108];
    const unsigned clusterShift = bytes[109];
    if (sectorShift < 9 || sectorShift > 12 || clusterShift > 25 - sectorShift) {
        return std::nullopt;
    }
    CardLayout layout;
    layout.exFat = true;
    layout.bootSector = position;
    layout.dataStart = position + (uint64_t{U32LE(bytes + 88)} << sectorShift);
    layout.clusterSize = uint64_t{1} << (sectorShift + clusterShift);
    layout.clusterCount = U32LE(bytes + 92);
    layout.fatStart = position + (uint64_t{U32LE(bytes + 80)} << sectorShift);
    layout.fatBytes = uint64_t{U32LE(bytes + 84)} << sectorShift;
    layout.rootCluster = U32LE(bytes + 96);
    return Checked(layout, cardSize);
}

std::optional<CardLayout> ReadFat(const uint8_t* bytes, uint64_t position, uint64_t cardSize)
{
    const uint64_t sectorSize = U16LE(bytes + 11);
    const uint64_t perCluster = bytes[13];
    const uint64_t reserved = U16LE(bytes + 14);
    const uint64_t fats = bytes[16];
    const uint64_t rootEntries = U16LE(bytes + 17);
    const uint64_t totalSectors = U16LE(bytes + 19) != 0 ? U16LE(bytes + 19) : U32LE(bytes + 32);
    const uint64_t fatSectors = U16LE(bytes + 22) != 0 ? U16LE(bytes + 22) : U32LE(bytes + 36);
    const uint8_t media = bytes[21];
    if (sectorSize < kSectorSize || sectorSize > 4096 || !IsPowerOfTwo(sectorSize) || !IsPowerOfTwo(perCluster) ||
        reserved == 0 || fats == 0 || fats > 2 || fatSectors == 0 || (media != 0xF0 && media < 0xF8)) {
        return std::nullopt;
    }
    const uint64_t rootSectors = DivideRoundingUp(rootEntries * kEntrySize, sectorSize);
    const uint64_t firstData = reserved + fats * fatSectors + rootSectors;
    if (totalSectors <= firstData) {
        return std::nullopt;
    }
    CardLayout layout;
    layout.bootSector = position;
    layout.dataStart = position + firstData * sectorSize;
    layout.clusterSize = sectorSize * perCluster;
    layout.clusterCount = (totalSectors - firstData) / perCluster;
    layout.fatStart = position + reserved * sectorSize;
    layout.fatBytes = fatSectors * sectorSize;
    // The kind of FAT follows from the number of clusters alone.
    layout.fatBits = layout.clusterCount < 4085 ? 12 : layout.clusterCount < 65525 ? 16 : 32;
    if (rootEntries != 0) {
        layout.rootStart = layout.fatStart + fats * fatSectors * sectorSize;
        layout.rootBytes = rootEntries * kEntrySize;
    } else {
        layout.rootCluster = U32LE(bytes + 44);
    }
    return Checked(layout, cardSize);
}

} // namespace

std::optional<uint64_t> CardLayout::ClusterAt(uint64_t cluster) const
{
    if (cluster < 2 || cluster - 2 >= clusterCount) {
        return std::nullopt;
    }
    return dataStart + (cluster - 2) * clusterSize;
}

std::optional<uint64_t> CardLayout::ClusterOf(uint64_t position) const
{
    if (position < dataStart || (position - dataStart) % clusterSize != 0 ||
        (position - dataStart) / clusterSize >= clusterCount) {
        return std::nullopt;
    }
    return (position - dataStart) / clusterSize + 2;
}

std::optional<CardLayout> ReadBootSector(const uint8_t* bytes, uint64_t position, uint64_t cardSize)
{
    if (bytes[510] != 0x55 || bytes[511] != 0xAA) {
        return std::nullopt;
    }
    if (std::memcmp(bytes + 3, "EXFAT   ", 8) == 0) {
        return ReadExFat(bytes, position, cardSize);
    }
    // A FAT boot sector starts with a jump over its fields.
    if (bytes[0] != 0xEB && bytes[0] != 0xE9) {
        return std::nullopt;
    }
    return ReadFat(bytes, position, cardSize);
}

} // namespace tamberlin
