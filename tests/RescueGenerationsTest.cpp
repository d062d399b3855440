// The card rescue and the header of every generation: a header of a
// version no camera is known to write is kept as found and named, never
// mended, and refused as a header to lend; a good photo lends its header
// only to a photo of its own camera, the Quattros told by their previews'
// Exif.
#include <gtest/gtest.h>

#include "core/x3f/X3FHeader.h"
#include "support/CameraGenerations.h"
#include "support/RescueFixture.h"
#include "words/RescueWords.h"

namespace tamberlin::test {
namespace {

// The photo's header says version 5.0.
Bytes OfVersion5(Bytes photo)
{
    photo[4] = 0;
    photo[6] = 5;
    return photo;
}

using RescueGenerationsTest = RescueCardTest;

TEST_F(RescueGenerationsTest, AHeaderOfAnUnknownVersionIsKeptAsFoundAndNamed)
{
    const Bytes photo = OfVersion5(MakeGenerationFile(GenerationNamed("dp2 Quattro"), 2).bytes);
    CardImage card(0x10000);
    card.Place(0x1000, photo);
    for (const bool withLike : {false, true}) {
        SCOPED_TRACE(withLike ? "with a good photo" : "alone");
        memory = MemoryFileSystem();
        if (withLike) {
            like = "/good/SDIM0001.X3F";
            memory.Put(like, MakeGenerationFile(GenerationNamed("dp2 Quattro"), 3).bytes);
        }
        const Rescued r = Run(card.Get());
        ASSERT_EQ(r.files.size(), 1u);
        EXPECT_EQ(r.files[0].kind, RescueKind::HeaderLost);
        EXPECT_EQ(r.files[0].unknownHeaderVersion, 0x00050000u);
        EXPECT_FALSE(r.files[0].headerDidNotFit) << "no header was wanted";
        EXPECT_EQ(r.Output(0), photo) << "its header is not lost, and stays";
    }
    EXPECT_EQ(UnknownHeaderText(0x00050000), "its header is of version 5.0, which no X3F camera is known to write");

    // Given to lend its header, it is refused with its version named.
    memory = MemoryFileSystem();
    like = "/good/SDIM0001.X3F";
    memory.Put(like, photo);
    const Rescued refused = Run(card.Get());
    EXPECT_EQ(refused.run.refused, RescueRefusal::LikeNotUsable);
    EXPECT_EQ(refused.run.likeVersion, 0x00050000u);
    memory.Put(like, Bytes(4000, 'x'));
    EXPECT_EQ(Run(card.Get()).run.likeVersion, 0u) << "no header at all";
}

TEST_F(RescueGenerationsTest, AGoodPhotoLendsItsHeaderOnlyToAPhotoOfItsOwnCamera)
{
    const CameraFile headless = MakeGenerationFile(GenerationNamed("dp2 Quattro"), 2);
    const struct {
        const char* name;
        const char* good;
        RescueKind kind;
        const char* likeModel; // as the line names the good photo's camera
    } cases[] = {
        {"another dp2 Quattro", "dp2 Quattro", RescueKind::HeaderTaken, "SIGMA dp2 Quattro"},
        {"an sd Quattro H: a header of the same size", "sd Quattro H", RescueKind::HeaderLost, "SIGMA sd Quattro H"},
        {"a Merrill", "SD1 Merrill", RescueKind::HeaderLost, "SIGMA SD1 Merrill"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        memory = MemoryFileSystem();
        like = "/good/SDIM0001.X3F";
        memory.Put(like, MakeGenerationFile(GenerationNamed(c.good), 3).bytes);
        CardImage card(0x10000);
        card.Place(0x2000, headless.bytes);
        Faults unreadable = Faults::BadRanges({{0x2000, 0x2001}});
        unreadable.onlyFile = kCard;
        const Rescued r = Run(card.Get(), unreadable);
        ASSERT_EQ(r.files.size(), 1u);
        EXPECT_EQ(r.files[0].kind, c.kind);
        EXPECT_EQ(r.files[0].headerDidNotFit, c.kind == RescueKind::HeaderLost);
        EXPECT_EQ(r.files[0].camera.model, "SIGMA dp2 Quattro") << "by its preview's Exif";
        EXPECT_EQ(r.files[0].likeCamera.model, c.likeModel);
        if (c.kind == RescueKind::HeaderTaken) {
            EXPECT_EQ(Slice(r.Output(0), 512, headless.bytes.size() - 512),
                      Slice(headless.bytes, 512, headless.bytes.size() - 512));
        }
    }
}

} // namespace
} // namespace tamberlin::test
