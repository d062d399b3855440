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

} // namespace
} // namespace tamberlin::test
