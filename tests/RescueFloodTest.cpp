// Hostile cards that cost without bound unless every table the rescue
// keeps is bounded: a flood of photo starts without an end.
#include <gtest/gtest.h>

#include "operations/rescue/RescueEngine.h"
#include "support/FatCard.h"
#include "support/RescueFixture.h"

namespace tamberlin::test {
namespace {

using RescueFloodTest = RescueCardTest;

TEST_F(RescueFloodTest, AFloodOfStartsWithoutAnEndIsCountedAndOnlyAFewAreWritten)
{
    // A photo's first sector every 8 KiB, as a card's worth of copied
    // headers: 512 starts, each ending at the next. Among them a whole
    // photo, and a photo whose end was lost but whose start runs on for
    // more than any header's copy: a start worth restoring.
    constexpr uint64_t kEvery = 8192;
    const CameraFile photo = Photo(1, 20000);
    const CameraFile lostEnd = Photo(2, 1300 * 1024);
    CardImage card(6 << 20);
    const Bytes head = Slice(photo.bytes, 0, 512);
    for (uint64_t at = 0; at < (4 << 20); at += kEvery) {
        card.Place(at, head);
    }
    const uint64_t whole = card.Place(1 << 20, photo.bytes);
    card.Fill(whole + photo.bytes.size(), whole + 4 * kEvery, 0);
    const uint64_t restored = card.Place(4 << 20, lostEnd.bytes);
    card.Scatter(restored + lostEnd.raw + 2000 * 1024 / 2, card.Get().size(), 9);

    const Rescued r = Run(card.Get());
    ASSERT_NE(FileAt(r, whole), nullptr);
    EXPECT_EQ(FileAt(r, whole)->kind, RescueKind::Whole);
    EXPECT_EQ(OutputAt(r, whole), photo.bytes);
    ASSERT_NE(FileAt(r, restored), nullptr) << "a long start is written whatever the flood before it";
    EXPECT_EQ(FileAt(r, restored)->kind, RescueKind::NotRestored);

    const size_t starts = (4 << 20) / kEvery - 4; // those the whole photo took
    EXPECT_EQ(r.files.size(), 2 + rescue::kMostShortStarts);
    EXPECT_EQ(Names().size(), r.files.size());
    EXPECT_EQ(r.run.totals.startsNotWritten, starts - rescue::kMostShortStarts);
}

} // namespace
} // namespace tamberlin::test
