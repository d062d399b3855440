// The card's file table as evidence, ranked: a live file's chain is its
// photo, a live entry outranks the deleted ones that name the same
// clusters, and a deleted entry whose clusters other files now hold claims
// nothing. Each card is a FAT12 card of 4 KiB clusters laid by hand.
#include <gtest/gtest.h>

#include "support/FatCard.h"
#include "support/RescueFixture.h"

namespace tamberlin::test {
namespace {

using RescueEvidenceTest = RescueCardTest;

uint32_t SizeOf(const CameraFile& photo) { return static_cast<uint32_t>(photo.bytes.size()); }

TEST_F(RescueEvidenceTest, APhotoTakesItsLiveEntrysNameOverADeletedOneAtItsFirstCluster)
{
    // The new photo was shot into the deleted one's clusters; its end was
    // overwritten since, so its length is not known: only its live entry
    // tells its name.
    const CameraFile photo = Photo(10, 9000);
    CardImage card = Card({{"SDIM0009X3F", Cluster(1), 3 * kCluster - 10, true},
                           {"SDIM0031X3F", Cluster(1), SizeOf(photo)},
                           {"SDIM0030X3F", Cluster(1), SizeOf(photo), true}});
    ChainFat12(card.Get(), kFatStart, Clusters({1, 2, 3}));
    card.PlaceClusters(photo.bytes, kCluster, Places({1, 2, 3}));
    card.Scatter(At(1) + photo.camf, At(4), 4);

    const Rescued r = Run(card.Get());
    ASSERT_NE(FileAt(r, At(1)), nullptr);
    EXPECT_EQ(FileAt(r, At(1))->name, "SDIM0031.X3F");
}

TEST_F(RescueEvidenceTest, ALivePhotoInPiecesIsCopiedByItsChainWholeAndByItsName)
{
    struct Case {
        const char* name;
        std::vector<uint32_t> photo; // where its clusters lie, in order
        // Whole photos between them: where each starts, and its raw data.
        std::vector<std::pair<uint32_t, size_t>> whole;
        std::vector<uint32_t> others; // a live file's clusters between them
    };
    const Case cases[] = {
        // Its directory less its length lands inside the photo of two
        // clusters before its last piece, whose end passed for the bytes
        // that overwrote a lost header.
        {"its first piece a cluster, a whole photo before its last", {1, 4, 5}, {{2, 5500}}, {}},
        {"three pieces around a live file and a whole photo", {1, 3, 6}, {{2, 1500}}, {4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        memory = MemoryFileSystem();
        const CameraFile photo = Photo(10, 9000);
        std::vector<FolderEntry83> entries = {{"SDIM0031X3F", Cluster(c.photo[0]), SizeOf(photo)}};
        if (!c.others.empty()) {
            entries.push_back({"MEMO0001WAV", Cluster(c.others[0]), static_cast<uint32_t>(c.others.size() * kCluster)});
        }
        CardImage card = Card(entries);
        ChainFat12(card.Get(), kFatStart, Clusters(c.photo));
        if (!c.others.empty()) {
            ChainFat12(card.Get(), kFatStart, Clusters(c.others));
        }
        card.PlaceClusters(photo.bytes, kCluster, Places(c.photo));
        std::vector<CameraFile> wholes;
        for (const auto& [index, raw] : c.whole) {
            wholes.push_back(Photo(30 + index, raw));
            card.Place(At(index), wholes.back().bytes);
        }

        const Rescued r = Run(card.Get());
        const uint64_t start = At(c.photo[0]);
        ASSERT_NE(FileAt(r, start), nullptr);
        EXPECT_EQ(FileAt(r, start)->kind, RescueKind::Whole);
        EXPECT_EQ(FileAt(r, start)->name, "SDIM0031.X3F");
        EXPECT_EQ(OutputAt(r, start), photo.bytes);
        EXPECT_EQ(r.files.size(), 1 + wholes.size()) << "nothing else made of its pieces";
        for (size_t i = 0; i < wholes.size(); ++i) {
            EXPECT_EQ(OutputAt(r, At(c.whole[i].first)), wholes[i].bytes);
        }
    }
}

} // namespace
} // namespace tamberlin::test
