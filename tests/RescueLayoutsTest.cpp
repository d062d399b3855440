// Card histories a camera really makes, end to end: photos written first-fit
// into the holes deleted files left, a sound memo or a text file between
// their pieces, two camera bodies on one card, headers lost in every way,
// and what the card's file table says of it all. Each card is a FAT12 card
// of 4 KiB clusters whose allocation table and folders are laid by hand.
#include <gtest/gtest.h>

#include "support/FatCard.h"
#include "support/RescueFixture.h"
#include "words/RescueWords.h"

namespace tamberlin::test {
namespace {

using RescueLayoutsTest = RescueCardTest;

TEST_F(RescueLayoutsTest, PhotosInPiecesAroundLiveAndDeletedFilesComeBackByteForByte)
{
    struct Layout {
        const char* name;
        // Each photo (three clusters) and where its clusters lie.
        std::vector<std::vector<uint32_t>> photos;
        // Live files in the folder at index 20: their clusters, chained.
        std::vector<std::vector<uint32_t>> live;
        // Deleted entries the folder still lists: index of their first
        // cluster, and their clusters' count.
        std::vector<std::pair<uint32_t, uint32_t>> deleted;
        // Whole one-cluster photos, found as they are.
        std::vector<uint32_t> whole;
    };
    const Layout layouts[] = {
        // The sound file's second piece is as long as the photo's middle:
        // read as one run, it hid the photo's own cluster.
        {"a live file in two pieces between a photo's pieces", {{1, 4, 6}}, {{2, 3, 5}}, {}, {}},
        // The old photo's entry says clusters 3 to 5 are its, but photos
        // written since took them: only the live files decide.
        {"stale deleted entries over reused clusters, live files in the gap", {{1, 3, 6}}, {{2}, {5}}, {{3, 3}}, {4}},
        {"delete and shoot larger, twice", {{2, 3, 7}, {5, 6, 9}}, {}, {}, {1, 4, 8}},
        {"delete and shoot larger, three times", {{2, 3, 8}, {5, 6, 9}, {11, 12, 14}}, {}, {}, {1, 4, 7, 10, 13}},
        // A card moved between two bodies: each one's photos written into
        // the holes the other's deleted ones left.
        {"two cameras' photos interleaved in pieces", {{2, 3, 8}, {5, 9, 10}}, {}, {}, {1, 4, 6, 7}},
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        memory = MemoryFileSystem();
        std::vector<FolderEntry83> entries;
        std::vector<CameraFile> photos;
        for (size_t i = 0; i < layout.photos.size(); ++i) {
            // Of sizes that differ, as compressed photos do: the sections of
            // two photos of one size lie at the same offsets.
            photos.push_back(Photo(static_cast<uint32_t>(10 + i), 9000 + 300 * i, 1500 + 64 * i));
            ASSERT_EQ((photos.back().bytes.size() + kCluster - 1) / kCluster, 3u);
        }
        for (size_t i = 0; i < layout.live.size(); ++i) {
            const auto size = static_cast<uint32_t>(layout.live[i].size() * kCluster - 100);
            entries.push_back({"MEMO000" + std::to_string(i) + "WAV", Cluster(layout.live[i][0]), size});
        }
        for (const auto& [first, count] : layout.deleted) {
            entries.push_back({"SDIM0099X3F", Cluster(first), static_cast<uint32_t>(count * kCluster - 10), true});
        }
        CardImage card = Card({Folder("DCIM       ", Cluster(20))});
        card.Fill(At(20), At(21), 0);
        card.Place(At(20), FatFolder(Cluster(20), entries));
        ChainFat12(card.Get(), kFatStart, {Cluster(20)});
        for (const std::vector<uint32_t>& file : layout.live) {
            ChainFat12(card.Get(), kFatStart, Clusters(file));
        }
        for (size_t i = 0; i < photos.size(); ++i) {
            card.PlaceClusters(photos[i].bytes, kCluster, Places(layout.photos[i]));
        }
        std::vector<CameraFile> wholes;
        for (const uint32_t index : layout.whole) {
            wholes.push_back(Photo(30 + index, 1500));
            card.Place(At(index), wholes.back().bytes);
        }

        const Rescued r = Run(card.Get());
        for (size_t i = 0; i < photos.size(); ++i) {
            SCOPED_TRACE(i);
            const uint64_t start = At(layout.photos[i][0]);
            const RescuedFile* file = FileAt(r, start);
            ASSERT_NE(file, nullptr);
            EXPECT_EQ(file->kind, RescueKind::Rebuilt);
            EXPECT_EQ(OutputAt(r, start), photos[i].bytes);
        }
        for (size_t i = 0; i < wholes.size(); ++i) {
            EXPECT_EQ(OutputAt(r, At(layout.whole[i])), wholes[i].bytes);
        }
    }
}

TEST_F(RescueLayoutsTest, PhotosWhoseSectionsLieBeforeTheRawDataJoinAsTheOthersDo)
{
    // The DP2's photo in three pieces around a photo of two clusters: its
    // directory less its length lands inside that photo, and every section
    // of its first piece lies in the bytes of it that would have overwritten
    // a lost header. Only its small preview lies in its last piece.
    const CameraFile photo = Dp2Photo(10, 8500);
    ASSERT_EQ((photo.bytes.size() + kCluster - 1) / kCluster, 3u);
    ASSERT_LT(photo.raw, kCluster);
    const CameraFile between = Photo(32, 5500);
    for (const bool tableWiped : {false, true}) {
        SCOPED_TRACE(tableWiped ? "the card's tables wiped" : "deleted, its entry left");
        memory = MemoryFileSystem();
        CardImage card = Card({{"SDIM0010X3F", Cluster(1), static_cast<uint32_t>(photo.bytes.size()), true}});
        if (tableWiped) {
            card.Scatter(0, At(1), 7);
        }
        card.PlaceClusters(photo.bytes, kCluster, Places({1, 4, 5}));
        card.Place(At(2), between.bytes);

        const Rescued r = Run(card.Get());
        ASSERT_NE(FileAt(r, At(1)), nullptr);
        EXPECT_EQ(FileAt(r, At(1))->kind, tableWiped ? RescueKind::RebuiltUnsure : RescueKind::Rebuilt);
        EXPECT_EQ(OutputAt(r, At(1)), photo.bytes);
        EXPECT_EQ(OutputAt(r, At(2)), between.bytes);
        EXPECT_EQ(r.files.size(), 2u) << "no header lost inside the photo between, no preview of its own";
    }
}

TEST_F(RescueLayoutsTest, AFileOfTheRootFolderBetweenAPhotosPiecesIsNeverTakenForThePhotos)
{
    // The text file in the root folder lies between the photo's pieces,
    // as long as the hole: only the root folder tells it is there.
    const CameraFile photo = Photo(10, 9000);
    CardImage card = Card({{"NOTES   TXT", Cluster(2), 2 * kCluster - 10}});
    ChainFat12(card.Get(), kFatStart, Clusters({2, 3}));
    card.PlaceClusters(photo.bytes, kCluster, Places({1, 4, 5}));

    const Rescued r = Run(card.Get());
    ExpectNoWrongBytesUnderAGoodLabel(r, At(1), photo.bytes);
    ASSERT_NE(FileAt(r, At(1)), nullptr);
    EXPECT_EQ(FileAt(r, At(1))->kind, RescueKind::Rebuilt);
    EXPECT_EQ(OutputAt(r, At(1)), photo.bytes);
}

TEST_F(RescueLayoutsTest, AHeaderLostInAnyWayIsTakenFromAGoodPhotoOfTheSameCameraOnly)
{
    const CameraFile before = Photo(1, 20000);
    const CameraFile headless = MakeCameraFile({.headerSize = 600,
                                                .preview = JpegNoise(1500, 5),
                                                .raw = Noise(6000, 6),
                                                .camfBody = 400,
                                                .model = "SIGMA SD1"});
    const CameraFile sameCamera = MakeCameraFile({.headerSize = 600, .model = "SIGMA SD1"});
    const CameraFile otherCamera = MakeCameraFile({.headerSize = 600, .model = "SIGMA DP2"});
    struct Case {
        const char* name;
        bool overwrittenByTheFileBefore; // else its first sector cannot be read
        const CameraFile* like;
        RescueKind expected;
    };
    const Case cases[] = {
        {"its first sector under the end of the photo before it", true, &sameCamera, RescueKind::HeaderTaken},
        {"the same, without a good photo", true, nullptr, RescueKind::HeaderLost},
        {"its first sector unreadable", false, &sameCamera, RescueKind::HeaderTaken},
        {"the same, without a good photo", false, nullptr, RescueKind::HeaderLost},
        {"a good photo from another camera, its header of the same size", true, &otherCamera, RescueKind::HeaderLost},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        memory = MemoryFileSystem();
        like.clear();
        if (c.like != nullptr) {
            like = "/good/SDIM0001.X3F";
            memory.Put(like, c.like->bytes);
        }
        // The photo before it ends inside its first sector, and was written
        // after it: its end overwrote the header's first bytes.
        ASSERT_NE(before.bytes.size() % 512, 0u);
        const uint64_t at = before.bytes.size() / 512 * 512;
        CardImage card(0x20000);
        card.Place(at, headless.bytes);
        std::optional<Faults> faults;
        if (c.overwrittenByTheFileBefore) {
            card.Place(0, before.bytes);
        } else {
            faults = Faults::BadRanges({{at, at + 1}});
        }

        const Rescued r = Run(card.Get(), faults);
        const RescuedFile* file = FileAt(r, at);
        ASSERT_NE(file, nullptr) << "no line for the photo";
        EXPECT_EQ(file->kind, c.expected);
        if (c.expected == RescueKind::HeaderTaken) {
            EXPECT_EQ(OutputAt(r, at), headless.bytes);
        }
        EXPECT_EQ(file->headerDidNotFit, c.like == &otherCamera);
        if (c.like == &otherCamera) {
            EXPECT_EQ(CameraShown(file->camera), "SIGMA SD1");
            EXPECT_EQ(CameraShown(file->likeCamera), "SIGMA DP2");
        }
    }
}

TEST_F(RescueLayoutsTest, ARestoredPieceTakesTheCameraInformationOfItsOwnCamera)
{
    const CameraFile lost = MakeCameraFile(
        {.headerSize = 600, .preview = JpegNoise(1500, 5), .raw = Noise(9000, 6), .model = "SIGMA SD14"});
    // Only the DP2's camera information is kept: the SD14's piece waits
    // for its own, and says so.
    memory.Put("/data/X3F-SIGMA DP2.CMF", MakeCameraFile({.model = "SIGMA DP2"}).Camf());
    memory.Put(kCamf, MakeCameraFile({.model = "SIGMA DP2"}).Camf());
    camfByModel = true;
    CardImage card(0x10000);
    card.Place(0, lost.bytes);
    // Its camera information and directory overwritten, its properties not.
    card.Scatter(lost.camf, lost.prop, 4);
    card.Scatter(lost.directory, 0x8000, 4);
    card.Place(0x8000, Photo(2).bytes);

    const Rescued r = Run(card.Get());
    ASSERT_FALSE(r.files.empty());
    EXPECT_EQ(r.files[0].kind, RescueKind::NotRestored);
    EXPECT_EQ(r.files[0].camera.model, "SIGMA SD14");
}

TEST_F(RescueLayoutsTest, PhotosAreNamedWhereverTheirFolderListsThem)
{
    std::vector<CameraFile> photos;
    for (uint32_t seed = 1; seed <= 3; ++seed) {
        photos.push_back(Photo(seed, 1500));
    }
    const auto size = [](const CameraFile& photo) { return static_cast<uint32_t>(photo.bytes.size()); };
    // The folder's first cluster at index 1, its second at index 9, after
    // the photos: 128 entries fill the first, the photos' are in the second.
    std::vector<FolderEntry83> first;
    for (uint32_t i = 0; i < 130; ++i) {
        first.push_back({"IMG_" + std::to_string(1000 + i) + "JPG", Cluster(40), 100, true});
    }
    CardImage card = Card({Folder("DCIM       ", Cluster(1))});
    const Bytes folder = FatFolder(Cluster(1), first);
    ASSERT_EQ(folder.size(), 132u * 32);
    card.Fill(At(1), At(2), 0);
    card.Place(At(1), Slice(folder, 0, kCluster));
    Bytes second = Slice(folder, kCluster, folder.size() - kCluster);
    for (const FolderEntry83& e : {FolderEntry83{"SDIM0001X3F", Cluster(2), size(photos[0])},
                                   FolderEntry83{"SDIM0002X3F", Cluster(3), size(photos[1])},
                                   FolderEntry83{"A VERY LONG NAME THAT IS CUT", Cluster(4), size(photos[2])}}) {
        Bytes one = FatFolder(Cluster(1), {e});
        second.insert(second.end(), one.begin() + 64, one.end());
    }
    // The last one's long name is longer than any file name may be kept.
    card.Fill(At(9), At(10), 0);
    card.Place(At(9), second);
    ChainFat12(card.Get(), kFatStart, Clusters({1, 9}));
    for (size_t i = 0; i < photos.size(); ++i) {
        card.Place(At(static_cast<uint32_t>(2 + i)), photos[i].bytes);
    }

    const Rescued r = Run(card.Get());
    ASSERT_EQ(r.files.size(), 3u);
    EXPECT_EQ(r.files[0].name, "SDIM0001.X3F");
    EXPECT_EQ(r.files[1].name, "SDIM0002.X3F");
}

TEST_F(RescueLayoutsTest, APreviewIsWrittenOnlyOfDataThatStartsAsAJpeg)
{
    const CameraFile before = Photo(1);
    CameraFile notJpeg = MakeCameraFile({.headerSize = 600, .preview = Bytes(1500, 'x'), .raw = Noise(6000, 3)});
    const CameraFile after = Photo(3);
    CardImage card = AroundAHeadlessPhoto(before, notJpeg, after);
    card.Scatter(0x4000 + notJpeg.directory, 0x4000 + notJpeg.bytes.size(), 8);

    const Rescued r = Run(card.Get());
    for (const RescuedFile& file : r.files) {
        EXPECT_NE(file.kind, RescueKind::PreviewOnly) << file.name;
    }
}

} // namespace
} // namespace tamberlin::test
