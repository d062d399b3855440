// A memory card's bytes laid out by hand: files placed at chosen sectors,
// and whatever the test likes between them (zeros, as on a fresh card, or
// the noise of old data).
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/CameraFile.h"
#include "support/X3FBuilder.h"

namespace tamberlin::test {

// Bytes of a seeded pattern, the same for the same seed, in which no "SEC"
// stands on the 4-byte grid and no "FOVb" anywhere: the compressed image
// data and leftovers that a card is full of.
inline Bytes Noise(size_t size, uint32_t seed)
{
    Bytes bytes(size);
    uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
    for (size_t i = 0; i < size; ++i) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        bytes[i] = static_cast<uint8_t>(state >> 24);
    }
    for (size_t i = 0; i + 3 < size; i += 4) {
        if (bytes[i] == 'S' && bytes[i + 1] == 'E' && bytes[i + 2] == 'C') {
            bytes[i] = 'T';
        }
        if (bytes[i] == 'F') {
            bytes[i] = 'G';
        }
    }
    return bytes;
}

// A JPEG stream of size bytes (at least 8) whose markers hold: a comment
// segment, then (from 64 bytes on) a scan whose entropy-coded data are
// noise with no 0xFF, and the end marker.
inline Bytes JpegNoise(size_t size, uint32_t seed)
{
    Bytes jpeg = Noise(size, seed);
    const auto put = [&](size_t at, std::initializer_list<uint8_t> bytes) {
        std::copy(bytes.begin(), bytes.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(at));
    };
    put(0, {0xFF, 0xD8, 0xFF, 0xFE}); // the start, then a comment segment
    if (size < 64) {
        const size_t length = size - 6;
        put(4, {static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)});
    } else {
        put(4, {0, 16});
        put(20, {0xFF, 0xDA, 0, 8});
        for (size_t i = 30; i + 2 < size; ++i) {
            jpeg[i] = jpeg[i] == 0xFF ? 0xFE : jpeg[i];
        }
    }
    put(size - 2, {0xFF, 0xD9});
    return jpeg;
}

// A photo as a camera writes it, big enough that its header, preview, raw
// image and directory lie in different sectors: a JPEG preview of
// previewSize bytes and raw data of rawSize, both noise.
inline CameraFile Photo(uint32_t seed, size_t rawSize = 6000, size_t previewSize = 1500, size_t headerSize = 40)
{
    return MakeCameraFile({.headerSize = headerSize,
                           .preview = JpegNoise(previewSize, seed * 2 + 1),
                           .raw = Noise(rawSize, seed * 2 + 2),
                           .camfBody = 400,
                           .camfSeed = static_cast<uint8_t>(seed),
                           .propBody = 60});
}

// The same as cameras from the DP1 on write it: a full-size preview, and a
// small one of 20 bytes, right after it or (smallLast) just before the
// directory, as the DP2 lays it; a header of 600 bytes, so that the
// previews outlive an overwritten first sector.
inline CameraFile PhotoWithSmallPreview(uint32_t seed, bool smallLast)
{
    return MakeCameraFile({.headerSize = 600,
                           .preview = JpegNoise(1500, seed * 2 + 1),
                           .smallPreview = JpegNoise(20, seed * 2 + 3),
                           .smallPreviewLast = smallLast,
                           .raw = Noise(6000, seed * 2 + 2),
                           .camfBody = 400,
                           .camfSeed = static_cast<uint8_t>(seed),
                           .propBody = 60});
}

// A photo laid out as the DP2 lays its sections: a full-size preview, the
// camera information and the properties, the raw image of rawSize, and a
// small preview just before the directory.
inline CameraFile Dp2Photo(uint32_t seed, size_t rawSize = 6000)
{
    return MakeCameraFile({.headerSize = 264,
                           .preview = JpegNoise(1500, seed * 2 + 1),
                           .smallPreview = JpegNoise(600, seed * 2 + 3),
                           .smallPreviewLast = true,
                           .raw = Noise(rawSize, seed * 2 + 2),
                           .sectionsBeforeRaw = true,
                           .camfBody = 400,
                           .camfSeed = static_cast<uint8_t>(seed),
                           .propBody = 60});
}

class CardImage {
public:
    explicit CardImage(size_t size, uint8_t fill = 0) : bytes_(size, fill) {}

    // Puts bytes at offset, over what was there; returns offset.
    uint64_t Place(uint64_t offset, const Bytes& bytes)
    {
        std::copy(bytes.begin(), bytes.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(offset));
        return offset;
    }
    void Fill(uint64_t from, uint64_t to, uint8_t byte)
    {
        std::fill(bytes_.begin() + static_cast<std::ptrdiff_t>(from), bytes_.begin() + static_cast<std::ptrdiff_t>(to),
                  byte);
    }
    void Scatter(uint64_t from, uint64_t to, uint32_t seed)
    {
        Place(from, Noise(static_cast<size_t>(to - from), seed));
    }

    // Puts bytes cluster by cluster at the given places: a file in pieces.
    void PlaceClusters(const Bytes& bytes, uint64_t clusterSize, const std::vector<uint64_t>& places)
    {
        for (size_t i = 0; i * clusterSize < bytes.size(); ++i) {
            const size_t count = std::min<size_t>(clusterSize, bytes.size() - i * clusterSize);
            Place(places.at(i), Slice(bytes, i * clusterSize, count));
        }
    }

    Bytes& Get() { return bytes_; }

private:
    Bytes bytes_;
};

// A FAT boot sector of 512-byte sectors: reserved sectors, one FAT of
// fatSectors, no fixed root folder, so that cluster 2 starts at
// (reserved + fatSectors) * 512.
inline Bytes FatBootSector(uint8_t sectorsPerCluster, uint16_t reserved, uint32_t fatSectors, uint32_t totalSectors)
{
    Bytes boot(512, 0);
    boot[0] = 0xEB;
    boot[1] = 0x58;
    boot[2] = 0x90;
    std::copy_n("MSWIN4.1", 8, boot.begin() + 3);
    const auto put = [&](size_t at, uint64_t value, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            boot[at + i] = static_cast<uint8_t>(value >> (8 * i));
        }
    };
    put(11, 512, 2);
    boot[13] = sectorsPerCluster;
    put(14, reserved, 2);
    boot[16] = 1;
    boot[21] = 0xF8;
    put(32, totalSectors, 4);
    put(36, fatSectors, 4);
    boot[510] = 0x55;
    boot[511] = 0xAA;
    return boot;
}

// Sets the FAT12 entry of cluster to value, in the table at fatStart.
inline void SetFat12(Bytes& card, uint64_t fatStart, uint32_t cluster, uint32_t value)
{
    const size_t at = static_cast<size_t>(fatStart + cluster * 3 / 2);
    if (cluster % 2 == 0) {
        card[at] = static_cast<uint8_t>(value);
        card[at + 1] = static_cast<uint8_t>((card[at + 1] & 0xF0) | ((value >> 8) & 0x0F));
    } else {
        card[at] = static_cast<uint8_t>((card[at] & 0x0F) | ((value << 4) & 0xF0));
        card[at + 1] = static_cast<uint8_t>(value >> 4);
    }
}

// Chains the clusters in the FAT12 table at fatStart: each to the next, the
// last to the end mark, as a file's.
inline void ChainFat12(Bytes& card, uint64_t fatStart, const std::vector<uint32_t>& clusters)
{
    for (size_t i = 0; i < clusters.size(); ++i) {
        SetFat12(card, fatStart, clusters[i], i + 1 < clusters.size() ? clusters[i + 1] : 0xFFF);
    }
}

// A folder entry: an 8.3 name of 11 characters as it stands on the card
// ("SDIM0001X3F"), deleted or not, its first cluster and size.
struct FolderEntry83 {
    FolderEntry83(std::string shortName, uint32_t cluster, uint32_t bytes, bool isDeleted = false,
                  std::string vfatName = {})
        : name(std::move(shortName)), firstCluster(cluster), size(bytes), deleted(isDeleted),
          longName(std::move(vfatName))
    {
    }
    std::string name;
    uint32_t firstCluster = 0;
    uint32_t size = 0;
    bool deleted = false;
    std::string longName; // when set, long-name entries come before it
    bool folder = false;
};

inline uint8_t ShortNameSum(const std::string& name)
{
    uint8_t sum = 0;
    for (const char c : name) {
        sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) + static_cast<uint8_t>(c));
    }
    return sum;
}

// The first bytes of a FAT folder's cluster: ".", "..", then the entries;
// cluster 0 for the root folder, which has no "." nor "..".
inline Bytes FatFolder(uint32_t cluster, const std::vector<FolderEntry83>& entries)
{
    Bytes folder;
    const auto entry = [&](const std::string& name, uint8_t attributes, uint32_t first, uint32_t size, bool deleted) {
        Bytes e(32, 0);
        std::copy_n(name.begin(), 11, e.begin());
        if (deleted) {
            e[0] = 0xE5;
        }
        e[11] = attributes;
        e[20] = static_cast<uint8_t>(first >> 16);
        e[21] = static_cast<uint8_t>(first >> 24);
        e[26] = static_cast<uint8_t>(first);
        e[27] = static_cast<uint8_t>(first >> 8);
        for (size_t i = 0; i < 4; ++i) {
            e[28 + i] = static_cast<uint8_t>(size >> (8 * i));
        }
        folder.insert(folder.end(), e.begin(), e.end());
    };
    if (cluster != 0) { // the root folder (cluster 0 here) has neither
        entry(".          ", 0x10, cluster, 0, false);
        entry("..         ", 0x10, 0, 0, false);
    }
    for (const FolderEntry83& e : entries) {
        if (!e.longName.empty()) {
            // One long-name entry of up to 13 characters.
            Bytes l(32, 0xFF);
            l[0] = e.deleted ? 0xE5 : 0x41;
            l[11] = 0x0F;
            l[12] = 0;
            l[13] = ShortNameSum(e.name);
            l[26] = l[27] = 0;
            const size_t places[] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
            for (size_t i = 0; i < 13; ++i) {
                const uint16_t c = i < e.longName.size()    ? static_cast<uint8_t>(e.longName[i])
                                   : i == e.longName.size() ? 0
                                                            : 0xFFFF;
                l[places[i]] = static_cast<uint8_t>(c);
                l[places[i] + 1] = static_cast<uint8_t>(c >> 8);
            }
            folder.insert(folder.end(), l.begin(), l.end());
        }
        entry(e.name, e.folder ? 0x10 : 0x20, e.firstCluster, e.size, e.deleted);
    }
    return folder;
}

inline Bytes ExFatBootSector(uint32_t heapOffset, uint8_t sectorShift, uint8_t clusterShift, uint32_t clusters)
{
    Bytes boot(512, 0);
    boot[0] = 0xEB;
    std::copy_n("EXFAT   ", 8, boot.begin() + 3);
    for (size_t i = 0; i < 4; ++i) {
        boot[88 + i] = static_cast<uint8_t>(heapOffset >> (8 * i));
        boot[92 + i] = static_cast<uint8_t>(clusters >> (8 * i));
    }
    boot[108] = sectorShift;
    boot[109] = clusterShift;
    boot[510] = 0x55;
    boot[511] = 0xAA;
    return boot;
}

// An exFAT file's entry set: file, stream extension and name entries, with
// its checksum; a deleted one has each entry's in-use bit cleared; a
// contiguous one's clusters follow one another, without a chain.
inline Bytes ExFatFileSet(const std::string& name, uint32_t firstCluster, uint64_t size, bool deleted,
                          bool contiguous = false)
{
    const size_t names = (name.size() + 14) / 15;
    Bytes set((2 + names) * 32, 0);
    set[0] = 0x85;
    set[1] = static_cast<uint8_t>(1 + names);
    set[4] = 0x20;
    set[32] = 0xC0;
    set[33] = contiguous ? 0x03 : 0x01;
    set[32 + 3] = static_cast<uint8_t>(name.size());
    for (size_t i = 0; i < 4; ++i) {
        set[32 + 20 + i] = static_cast<uint8_t>(firstCluster >> (8 * i));
    }
    for (size_t i = 0; i < 8; ++i) {
        set[32 + 8 + i] = set[32 + 24 + i] = static_cast<uint8_t>(size >> (8 * i));
    }
    for (size_t i = 0; i < name.size(); ++i) {
        const size_t entry = (2 + i / 15) * 32;
        set[entry] = 0xC1;
        set[entry + 2 + 2 * (i % 15)] = static_cast<uint8_t>(name[i]);
    }
    uint16_t sum = 0;
    for (size_t i = 0; i < set.size(); ++i) {
        if (i != 2 && i != 3) {
            sum = static_cast<uint16_t>(((sum & 1) != 0 ? 0x8000 : 0) + (sum >> 1) + set[i]);
        }
    }
    set[2] = static_cast<uint8_t>(sum);
    set[3] = static_cast<uint8_t>(sum >> 8);
    if (deleted) {
        for (size_t i = 0; i < set.size(); i += 32) {
            set[i] &= 0x7F;
        }
    }
    return set;
}

// A small card of three photos: first at 0, headless at 0x4000 with its
// first sector overwritten by old data (give it a header larger than a
// sector, and its preview survives), last at 0x9000.
inline CardImage AroundAHeadlessPhoto(const CameraFile& first, const CameraFile& headless, const CameraFile& last)
{
    CardImage card(0x10000);
    card.Place(0x0000, first.bytes);
    card.Place(0x4000, headless.bytes);
    card.Scatter(0x4000, 0x4200, 5);
    card.Place(0x9000, last.bytes);
    return card;
}

} // namespace tamberlin::test
