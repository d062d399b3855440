// A small FAT12 card laid out by hand for the rescue's tests: 4 KiB
// clusters, noise in every one of them, a root folder, and helpers that
// find what the rescue said of a place on it.
#pragma once

#include <string>
#include <vector>

#include "support/CardImage.h"
#include "support/RescueFixture.h"

namespace tamberlin::test {

inline constexpr uint64_t kCluster = 0x1000;
inline constexpr uint64_t kFatStart = 0x1000;
inline constexpr uint64_t kDataStart = 0x2000;
// The cluster at index i of the data area is cluster i + 2.
inline constexpr uint64_t At(uint32_t index) { return kDataStart + index * kCluster; }
inline constexpr uint32_t Cluster(uint32_t index) { return index + 2; }

// A FAT12 card of 62 clusters, noise in every cluster, its root folder at
// index 0 holding entries.
inline CardImage Card(const std::vector<FolderEntry83>& root)
{
    CardImage card(0x40000);
    card.Scatter(kDataStart, card.Get().size(), 3);
    Bytes boot = FatBootSector(8, 8, 8, 512);
    boot[44] = static_cast<uint8_t>(Cluster(0)); // the root folder's first cluster
    card.Place(0, boot);
    card.Fill(kFatStart, kDataStart, 0);
    card.Fill(At(0), At(1), 0);
    card.Place(At(0), FatFolder(0, root));
    ChainFat12(card.Get(), kFatStart, {Cluster(0)});
    return card;
}

// A folder's entry in its parent.
inline FolderEntry83 Folder(const std::string& name, uint32_t cluster)
{
    FolderEntry83 entry(name, cluster, 0);
    entry.folder = true;
    return entry;
}

inline std::vector<uint64_t> Places(const std::vector<uint32_t>& indexes)
{
    std::vector<uint64_t> places;
    for (const uint32_t index : indexes) {
        places.push_back(At(index));
    }
    return places;
}

inline std::vector<uint32_t> Clusters(const std::vector<uint32_t>& indexes)
{
    std::vector<uint32_t> clusters;
    for (const uint32_t index : indexes) {
        clusters.push_back(Cluster(index));
    }
    return clusters;
}

inline const RescuedFile* FileAt(const Rescued& r, uint64_t position)
{
    for (const RescuedFile& file : r.files) {
        if (file.position == position) {
            return &file;
        }
    }
    return nullptr;
}

inline const Bytes& OutputAt(const Rescued& r, uint64_t position)
{
    static const Bytes none;
    for (size_t i = 0; i < r.files.size(); ++i) {
        if (r.files[i].position == position) {
            return r.Output(i);
        }
    }
    return none;
}

// Whatever else a rescue says of a photo: "whole" and "rebuilt" only for
// exactly its bytes.
inline void ExpectNoWrongBytesUnderAGoodLabel(const Rescued& r, uint64_t position, const Bytes& photo)
{
    const RescuedFile* file = FileAt(r, position);
    if (file != nullptr && (file->kind == RescueKind::Rebuilt || file->kind == RescueKind::Whole)) {
        EXPECT_EQ(OutputAt(r, position), photo) << "whole or rebuilt, with bytes that are not the photo's";
    }
}

} // namespace tamberlin::test
