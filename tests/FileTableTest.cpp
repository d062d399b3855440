// The file table read alone, from FAT12 and exFAT cards laid by hand, most
// of them hostile: chains that loop or run off the card, folders that list
// themselves, long names without end, unreadable sectors, and names that
// would lead out of a folder or lose their extension.
#include <chrono>
#include <set>

#include <gtest/gtest.h>

#include "core/card/FileTable.h"
#include "support/CardImage.h"

namespace tamberlin::test {
namespace {

constexpr uint64_t kCluster = 0x1000;
constexpr uint64_t kFatStart = 0x1000;
constexpr uint64_t kDataStart = 0x2000;
constexpr uint64_t At(uint32_t cluster) { return kDataStart + (cluster - 2) * kCluster; }

// A FAT12 card of 62 clusters of 4 KiB, its root folder at cluster 2.
CardImage FatCard()
{
    CardImage card(0x40000);
    Bytes boot = FatBootSector(8, 8, 8, 512);
    boot[44] = 2;
    card.Place(0, boot);
    ChainFat12(card.Get(), kFatStart, {2});
    return card;
}

FolderEntry83 Folder(const std::string& name, uint32_t cluster)
{
    FolderEntry83 entry(name, cluster, 0);
    entry.folder = true;
    return entry;
}

// A root folder whose short entry for SDIM0001.X3F follows parts long-name
// entries of 13 'a's each that carry its checksum.
void PlaceLongNameParts(CardImage& card, int parts)
{
    Bytes folder;
    for (int part = parts; part >= 1; --part) {
        Bytes l(32, 0);
        l[0] = static_cast<uint8_t>(part);
        l[11] = 0x0F;
        l[13] = ShortNameSum("SDIM0001X3F");
        for (const size_t at : {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30}) {
            l[at] = 'a';
        }
        folder.insert(folder.end(), l.begin(), l.end());
    }
    const Bytes entry = FatFolder(0, {{"SDIM0001X3F", 3, 100}});
    folder.insert(folder.end(), entry.begin(), entry.end());
    card.Place(At(2), folder);
}

struct Read {
    std::vector<TableEntry> entries;
    TableOwners owners;
};

// Streams the card past the reader, as the rescue does; the sectors at
// unreadable cannot be read.
Read ReadTable(const Bytes& card, const std::set<uint64_t>& unreadable = {})
{
    const std::optional<CardLayout> layout = ReadBootSector(card.data(), 0, card.size());
    EXPECT_TRUE(layout);
    FileTableReader reader(*layout, card.size(), [&](uint64_t at, uint8_t* sector) {
        const bool bad = unreadable.count(at) != 0;
        std::fill(sector, sector + 512, 0);
        if (!bad) {
            std::copy_n(card.begin() + static_cast<std::ptrdiff_t>(at), 512, sector);
        }
        return !bad;
    });
    const Bytes zeros(512, 0);
    for (uint64_t at = 512; at < card.size(); at += 512) {
        const bool bad = unreadable.count(at) != 0;
        reader.Sector(bad ? zeros.data() : card.data() + at, at, !bad);
    }
    return {reader.Entries(), reader.Owners()};
}

std::vector<std::string> Names(const Read& read)
{
    std::vector<std::string> names;
    for (const TableEntry& entry : read.entries) {
        names.push_back(entry.name);
    }
    return names;
}

TEST(FileTableTest, EveryFolderThroughAllItsClustersAndEveryLiveFilesChain)
{
    struct Case {
        const char* name;
        std::function<void(CardImage&)> lay;
        std::vector<std::string> names;
        std::set<uint64_t> unreadable = {};
    };
    const Case cases[] = {
        {"the root folder's files",
         [](CardImage& card) {
             card.Place(At(2), FatFolder(0, {{"NOTES   TXT", 3, 100}}));
         },
         {"NOTES.TXT"}},
        {"a folder's second cluster, wherever it lies",
         [](CardImage& card) {
             card.Place(At(2), FatFolder(0, {Folder("DCIM       ", 10)}));
             std::vector<FolderEntry83> many;
             for (int i = 0; i < 127; ++i) {
                 many.push_back({"IMG_" + std::to_string(1000 + i) + "JPG", 40, 0}); // empty files
             }
             card.Place(At(10), FatFolder(10, many)); // ".", "..", then 126 fill the first cluster
             card.Place(At(30), FatFolder(0, {{"SDIM0001X3F", 4, 100}}));
             ChainFat12(card.Get(), kFatStart, {10, 30});
         },
         {"SDIM0001.X3F"}},
        // Its chain is no chain: it is read as it streams past, once.
        {"a folder that chains back into itself is read once",
         [](CardImage& card) {
             card.Place(At(2), FatFolder(0, {Folder("DCIM       ", 10)}));
             card.Place(At(10), FatFolder(10, {{"SDIM0001X3F", 4, 100}, Folder("LOOP       ", 10)}));
             ChainFat12(card.Get(), kFatStart, {10});
             SetFat12(card.Get(), kFatStart, 10, 10);
         },
         {"SDIM0001.X3F"}},
        {"a folder listed inside itself is read once",
         [](CardImage& card) {
             card.Place(At(2), FatFolder(0, {Folder("DCIM       ", 10)}));
             card.Place(At(10), FatFolder(10, {{"SDIM0001X3F", 4, 100}, Folder("SELF       ", 10)}));
             ChainFat12(card.Get(), kFatStart, {10});
         },
         {"SDIM0001.X3F"}},
        {"a chain that runs off the card's clusters",
         [](CardImage& card) {
             card.Place(At(2), FatFolder(0, {Folder("DCIM       ", 10)}));
             card.Place(At(10), FatFolder(10, {{"SDIM0001X3F", 4, 100}}));
             SetFat12(card.Get(), kFatStart, 10, 0xF00);
         },
         {"SDIM0001.X3F"}},
        {"an unreadable sector loses only its own entries",
         [](CardImage& card) {
             std::vector<FolderEntry83> entries;
             for (int i = 0; i < 20; ++i) {
                 entries.push_back({"SDIM" + std::to_string(1000 + i) + "X3F", 3, 100});
             }
             card.Place(At(2), FatFolder(0, entries));
         },
         {"SDIM1016.X3F", "SDIM1017.X3F", "SDIM1018.X3F", "SDIM1019.X3F"},
         {At(2)}},
        // 25 parts are 325 characters, 20 are 260: past the longest name
        // the photo keeps its short one; 19 are 247, a name.
        {"a long name longer than any name is not one",
         [](CardImage& card) { PlaceLongNameParts(card, 25); },
         {"SDIM0001.X3F"}},
        {"a long name just past the longest is not one",
         [](CardImage& card) { PlaceLongNameParts(card, 20); },
         {"SDIM0001.X3F"}},
        {"the longest long name that fits is the name",
         [](CardImage& card) { PlaceLongNameParts(card, 19); },
         {std::string(19 * 13, 'a')}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CardImage card = FatCard();
        c.lay(card);
        const Read read = ReadTable(card.Get(), c.unreadable);
        EXPECT_EQ(Names(read), c.names);
    }
}

TEST(FileTableTest, WhatIsInUseComesFromTheAllocationTableAndALiveFileKeepsItsChain)
{
    CardImage card = FatCard();
    card.Place(At(2), FatFolder(0, {{"SDIM0001X3F", 5, 3 * 4096 - 10}, {"OLD     JPG", 20, 4096, true}}));
    ChainFat12(card.Get(), kFatStart, {5, 9, 10});
    Read read = ReadTable(card.Get());
    ASSERT_EQ(read.entries.size(), 2u);
    EXPECT_TRUE(read.entries[0].live);
    ASSERT_EQ(read.entries[0].places.size(), 2u);
    EXPECT_EQ(read.entries[0].places[0].first, At(5));
    EXPECT_EQ(read.entries[0].places[1].first, At(9));
    EXPECT_EQ(read.entries[0].places[1].end, At(9) + 2 * 4096 - 10);
    EXPECT_FALSE(read.entries[1].live);
    EXPECT_TRUE(read.owners.known);
    ASSERT_EQ(read.owners.live.size(), 3u); // the root, then 5, then 9 and 10
    EXPECT_EQ(read.owners.live[1].first, At(5));
    EXPECT_EQ(read.owners.live[2].end, At(11));

    // An allocation table that cannot be read tells nothing of its clusters.
    read = ReadTable(card.Get(), {kFatStart});
    EXPECT_FALSE(read.owners.known);
    EXPECT_FALSE(read.owners.unknown.empty());
}

TEST(FileTableTest, AFolderOfLongNamePartsCostsNoMoreThanReadingItAndLosesNoPhoto)
{
    // A folder's worth of long-name parts with one checksum, and a photo's
    // entry in its last place: joined without a bound, each part copied the
    // whole name again; given up, the photo is lost.
    CardImage card(0x40000 + 0x200000);
    Bytes boot = FatBootSector(8, 8, 8, (0x40000 + 0x200000) / 512);
    boot[44] = 2;
    card.Place(0, boot);
    Bytes part(32, 0);
    part[0] = 1;
    part[11] = 0x0F;
    part[13] = ShortNameSum("SDIM0001X3F"); // the photo's: unbounded, it would be its name
    for (const size_t at : {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30}) {
        part[at] = 'a'; // 13 characters: a part with none adds nothing to copy
    }
    for (uint64_t at = At(2); at < card.Get().size(); at += 32) {
        card.Place(at, part);
    }
    std::vector<uint32_t> chain;
    for (uint32_t c = 2; c < 2 + 512; ++c) {
        chain.push_back(c);
    }
    ChainFat12(card.Get(), kFatStart, chain);
    const Bytes photo = FatFolder(0, {{"SDIM0001X3F", 600, 100}});
    card.Place(At(2 + 512) - photo.size(), photo);
    const auto start = std::chrono::steady_clock::now();
    const Read read = ReadTable(card.Get());
    EXPECT_EQ(Names(read), std::vector<std::string>{"SDIM0001.X3F"});
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST(FileTableTest, OnExFatTheBitmapSaysWhatIsInUseAndEverySetIsRead)
{
    CardImage card(0x40000);
    Bytes boot = ExFatBootSector(16, 9, 3, 62);
    boot[80] = 8; // the FAT at sector 8
    boot[84] = 8;
    boot[96] = 3; // the root folder at cluster 3
    card.Place(0, boot);
    // The bitmap at cluster 2: clusters 2, 3 and 5 to 7 in use.
    card.Place(0x2000, Bytes{0x3B, 0});
    Bytes root(32, 0);
    root[0] = 0x81;
    root[20] = 2;
    root[24] = 8;
    const Bytes live = ExFatFileSet("SDIM0001.X3F", 5, 3 * 4096 - 10, false, true);
    card.Place(0x3000, Concat({root, live}));
    ChainFat12(card.Get(), 0, {}); // no chains: the FAT's entries stay zero
    for (uint32_t c : {2u, 3u}) {
        card.Get()[8 * 512 + c * 4] = 0xFF;
        card.Get()[8 * 512 + c * 4 + 1] = 0xFF;
        card.Get()[8 * 512 + c * 4 + 2] = 0xFF;
        card.Get()[8 * 512 + c * 4 + 3] = 0xFF;
    }
    card.Place(0x9000, ExFatFileSet("SDIM0002.X3F", 9, 100, true));
    const Read read = ReadTable(card.Get());
    ASSERT_EQ(Names(read), (std::vector<std::string>{"SDIM0001.X3F", "SDIM0002.X3F"}));
    EXPECT_TRUE(read.entries[0].live);
    ASSERT_EQ(read.entries[0].places.size(), 1u);
    EXPECT_EQ(read.entries[0].places[0].first, 0x2000u + 3 * 4096);
    EXPECT_FALSE(read.entries[1].live);
    EXPECT_TRUE(read.owners.known);
    ASSERT_EQ(read.owners.live.size(), 2u);
    EXPECT_EQ(read.owners.live[1].first, 0x2000u + 3 * 4096);
    EXPECT_EQ(read.owners.live[1].end, 0x2000u + 6 * 4096);
}

TEST(FileTableTest, ANameIsSafeInAnyFolderAndKeepsItsExtension)
{
    const struct {
        std::string name, safe;
    } cases[] = {
        {"SDIM0001.X3F", "SDIM0001.X3F"},
        {"../../a/b.X3F", "_.._a_b.X3F"},
        {std::string(300, 'a') + ".X3F", std::string(196, 'a') + ".X3F"},
        {"...X3F", ""},
        {".X3F", ""},
        {". .X3F", ""},
        {"..hidden.X3F", "hidden.X3F"},
        {"trailing. .X3F", "trailing.X3F"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SafeFileName(c.name), c.safe) << c.name;
    }
}

} // namespace
} // namespace tamberlin::test
