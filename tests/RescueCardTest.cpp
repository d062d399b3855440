// The card rescue on card images built byte by byte: photos placed at
// sectors and clusters with old data around them, photos that lost their
// end or their start, unreadable sectors, an output folder on the card, and
// names that are taken already.
#include <map>

#include <gtest/gtest.h>

#include "support/ForwardingFileSystem.h"
#include "support/RescueFixture.h"
#include "support/RestoreModel.h"
#include "support/WriteProtectedFileSystem.h"

namespace tamberlin::test {
namespace {

// Two photos on the first two clusters of a small card.
Bytes TwoPhotos(const CameraFile& a, const CameraFile& b)
{
    CardImage card(0x8000);
    card.Place(0, a.bytes);
    card.Place(0x4000, b.bytes);
    return card.Get();
}

Bytes Range(const Bytes& bytes, uint64_t from, uint64_t to)
{
    return Slice(bytes, static_cast<size_t>(from), static_cast<size_t>(to - from));
}

TEST_F(RescueCardTest, WholeFilesComeBackByteForByteWhateverLiesAroundThem)
{
    // Photos on clusters and on odd sectors, the rest of their last cluster
    // full of old data, a deleted JPEG between them, and a "SECd" by chance
    // in one photo's image data that even points back at a sector.
    CardImage card(96 * 1024);
    card.Scatter(0, card.Get().size(), 7);
    std::vector<std::pair<uint64_t, CameraFile>> placed;
    uint32_t seed = 1;
    for (const uint64_t at : {0x0000ull, 0x4000ull, 0x6200ull, 0xA000ull, 0xD000ull, 0x10200ull, 0x14000ull}) {
        ++seed;
        CameraFile photo = Photo(seed, 4000 + 700 * seed);
        if (seed == 4) {
            const uint32_t chance = photo.raw + 1024;
            const Bytes fake = {'S',
                                'E',
                                'C',
                                'd',
                                0,
                                0,
                                2,
                                0,
                                1,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                4,
                                0,
                                0,
                                0,
                                'I',
                                'M',
                                'A',
                                '2',
                                static_cast<uint8_t>(chance),
                                static_cast<uint8_t>(chance >> 8),
                                0,
                                0};
            std::copy(fake.begin(), fake.end(), photo.bytes.begin() + chance);
        }
        card.Place(at, photo.bytes);
        placed.push_back({at, photo});
    }
    card.Place(0x9000, Concat({Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0}, Noise(3000, 9)}));

    const Rescued r = Run(card.Get());
    ASSERT_FALSE(r.run.refused);
    ASSERT_EQ(r.files.size(), placed.size());
    for (size_t i = 0; i < placed.size(); ++i) {
        EXPECT_EQ(r.files[i].position, placed[i].first);
        EXPECT_EQ(r.files[i].kind, RescueKind::Whole) << i;
        EXPECT_EQ(r.files[i].unreadable, 0u);
        EXPECT_EQ(r.files[i].name, "rescued-000" + std::to_string(i + 1) + ".X3F");
        EXPECT_EQ(r.Output(i), placed[i].second.bytes) << r.files[i].name;
    }
    EXPECT_EQ(r.run.totals.written[RescueKind::Whole], placed.size());
    EXPECT_EQ(Names().size(), placed.size()) << "nothing else is left in the folder";
}

TEST_F(RescueCardTest, TwoCardsBackToBackGiveEveryPhotoOfBoth)
{
    // As an image of two cards in one file, or a card cloned onto another.
    const CameraFile a = Photo(1);
    const CameraFile b = Photo(2);
    const Bytes one = TwoPhotos(a, b);
    const Rescued r = Run(Concat({one, one}));
    ASSERT_EQ(r.files.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(r.files[i].position, 0x4000u * i);
        EXPECT_EQ(r.files[i].kind, RescueKind::Whole);
        EXPECT_EQ(r.Output(i), i % 2 == 0 ? a.bytes : b.bytes);
    }
}

// The bytes a piece without a directory holds: from its header up to where
// it ends.
struct LostEnd {
    const char* name;
    bool camfFile;   // a camera-info file exists
    bool keepsCamf;  // the piece still holds its camera information
    bool zerosAfter; // empty space follows, as on a fresh card, instead of the next photo
    RescueKind expected;
};

TEST_F(RescueCardTest, AFileWhoseEndIsLostIsRestoredAsRestoreDoes)
{
    const Bytes savedCamf = Photo(40).Camf();
    const LostEnd cases[] = {
        {"directory lost, camera information kept", false, true, false, RescueKind::Restored},
        {"cut off before its camera information", true, false, false, RescueKind::Restored},
        {"cut off, no camera-info file", false, false, false, RescueKind::NotRestored},
        {"directory lost, empty space after it", false, true, true, RescueKind::Restored},
    };
    for (const LostEnd& c : cases) {
        SCOPED_TRACE(c.name);
        memory = MemoryFileSystem();
        if (c.camfFile) {
            memory.Put(kCamf, savedCamf);
        }
        const CameraFile lost = Photo(1, 9000);
        const CameraFile next = Photo(2);
        const uint64_t nextAt = c.zerosAfter ? 0x1000000 : 0x4000;
        CardImage card(nextAt + 0x4000);
        card.Place(0x200, lost.bytes);
        // Old data over its end, from its directory or its camera information on.
        const uint64_t cut = 0x200 + (c.keepsCamf ? lost.directory : lost.camf);
        if (!c.zerosAfter) {
            card.Scatter(cut, nextAt, 3);
        } else {
            card.Fill(cut, 0x200 + lost.bytes.size(), 0);
        }
        card.Place(nextAt, next.bytes);

        const Rescued r = Run(card.Get());
        ASSERT_EQ(r.files.size(), 2u);
        EXPECT_EQ(r.files[0].position, 0x200u);
        EXPECT_EQ(r.files[0].kind, c.expected);
        // The piece runs to the next header, or stops where empty space begins.
        const uint64_t pieceEnd = c.zerosAfter ? (cut + 511) / 512 * 512 : nextAt;
        const Bytes piece = Range(card.Get(), 0x200, pieceEnd);
        if (c.expected == RescueKind::Restored) {
            const std::optional<Bytes> camf = c.camfFile ? std::optional(savedCamf) : std::nullopt;
            EXPECT_EQ(r.Output(0), *ModelRestore(piece, camf));
        } else {
            EXPECT_EQ(r.Output(0), piece) << "written as found, for restore later";
        }
        EXPECT_EQ(r.files[1].kind, RescueKind::Whole);
        EXPECT_EQ(r.Output(1), next.bytes);
    }
}

struct LostStart {
    const char* name;
    std::optional<CameraFile> like; // the good photo given to take headers from
    bool directoryLostToo;
    RescueKind expected;
    bool didNotFit = false;
    bool wiped = false; // its first two sectors are zeros: the preview's identifier went with the header
};

TEST_F(RescueCardTest, AFileWhoseHeaderIsLostIsWrittenWholeWithAHeaderLentOrAsFound)
{
    const CameraFile before = Photo(1);
    const CameraFile headless = Photo(2, 6000, 1500, 600);
    const CameraFile after = Photo(3);
    const LostStart cases[] = {
        {"no header to take: written as found", std::nullopt, false, RescueKind::HeaderLost},
        {"a good photo's header of its size", Photo(7, 3000, 900, 600), false, RescueKind::HeaderTaken},
        {"a good photo's header of another size", Photo(7), false, RescueKind::HeaderLost, true},
        {"its directory lost too: its preview only", std::nullopt, true, RescueKind::PreviewOnly},
        {"its start wiped, its preview's identifier with it", Photo(7, 3000, 900, 600), false, RescueKind::HeaderTaken,
         false, true},
    };
    for (const LostStart& c : cases) {
        SCOPED_TRACE(c.name);
        memory = MemoryFileSystem();
        like.clear();
        if (c.like) {
            like = "/good/SDIM0001.X3F";
            memory.Put(like, c.like->bytes);
        }
        CardImage card = AroundAHeadlessPhoto(before, headless, after);
        if (c.directoryLostToo) {
            card.Scatter(0x4000 + headless.directory, 0x4000 + headless.bytes.size(), 8);
        }
        Bytes expected = headless.bytes;
        if (c.wiped) {
            card.Fill(0x4000, 0x4400, 0);
            // Its preview's identifier is put back, as its directory lists it.
            ASSERT_EQ(headless.preview, 600u);
            std::fill(expected.begin() + 604, expected.begin() + 0x400, 0);
        }

        const Rescued r = Run(card.Get());
        ASSERT_EQ(r.files.size(), 3u);
        EXPECT_EQ(r.files[0].kind, RescueKind::Whole);
        EXPECT_EQ(r.Output(0), before.bytes);
        EXPECT_EQ(r.files[1].kind, c.expected);
        EXPECT_EQ(r.files[1].headerDidNotFit, c.didNotFit);
        EXPECT_EQ(r.files[1].wipedAfterHeader, c.wiped ? 0x400u - 600 : 0u);
        if (c.expected == RescueKind::PreviewOnly) {
            EXPECT_EQ(r.files[1].position, 0x4000u + headless.preview);
            EXPECT_EQ(r.files[1].name, "rescued-0002.JPG");
            EXPECT_EQ(r.Output(1), headless.Jpeg());
        } else {
            EXPECT_EQ(r.files[1].position, 0x4000u);
            EXPECT_EQ(r.files[1].name, "rescued-0002.X3F");
            // The lent header is the same camera's: the photo is whole again.
            EXPECT_EQ(r.Output(1), c.expected == RescueKind::HeaderTaken
                                       ? expected
                                       : Range(card.Get(), 0x4000, 0x4000 + headless.bytes.size()));
        }
        EXPECT_EQ(r.files[2].kind, RescueKind::Whole);
        EXPECT_EQ(r.Output(2), after.bytes);
        EXPECT_EQ(Names().size(), 3u) << "no preview beside a photo written whole";
    }
    // A photo that gives no header to lend is refused before anything is read.
    memory.Put("/good/text.X3F", Bytes(4000, 'x'));
    RecordingRescue listener;
    RescueSettings settings;
    settings.outFolder = "/other";
    settings.likeFile = "/good/text.X3F";
    EXPECT_EQ(Rescue(kCard, settings, listener, memory).refused, RescueRefusal::LikeNotUsable);
    settings.likeFile = "/good/missing.X3F";
    EXPECT_EQ(Rescue(kCard, settings, listener, memory).refused, RescueRefusal::LikeNotUsable);
    EXPECT_TRUE(memory.ListFolder("/other").failure) << "the output folder was made";
}

TEST_F(RescueCardTest, AFileWhoseFirstSectorAnotherKindOfFileOverwroteStillComesBack)
{
    // Its preview's identifier lies in that sector too: only the sections
    // past it tell the photo, and no start lies before it to join.
    const CameraFile before = Photo(1);
    const CameraFile headless = Photo(2, 6000, 1500, 256);
    const CameraFile after = Photo(3);
    for (const bool lent : {false, true}) {
        SCOPED_TRACE(lent ? "a good photo's header" : "no header to take");
        memory = MemoryFileSystem();
        like.clear();
        if (lent) {
            like = "/good/SDIM0001.X3F";
            memory.Put(like, Photo(7, 3000, 900, 256).bytes);
        }
        CardImage card = AroundAHeadlessPhoto(before, headless, after);
        card.Scatter(0x4000, 0x4200, 77);
        const Rescued r = Run(card.Get());
        ASSERT_EQ(r.files.size(), 3u);
        EXPECT_EQ(r.Output(0), before.bytes);
        EXPECT_EQ(r.files[1].kind, lent ? RescueKind::HeaderTaken : RescueKind::HeaderLost);
        EXPECT_EQ(r.files[1].position, 0x4000u);
        const Bytes out = r.Output(1);
        ASSERT_EQ(out.size(), headless.bytes.size());
        EXPECT_EQ(Range(out, 0x200, out.size()), Range(headless.bytes, 0x200, headless.bytes.size()));
        if (lent) {
            EXPECT_EQ(Range(out, 0, 4), (Bytes{'F', 'O', 'V', 'b'}));
            EXPECT_EQ(Range(out, 256, 260), (Bytes{'S', 'E', 'C', 'i'})) << "its preview's identifier put back";
        }
        EXPECT_EQ(r.Output(2), after.bytes);
    }
}

TEST_F(RescueCardTest, APhotoWithTwoPreviewsWhoseStartIsLostGivesItsFullSizePreviewOnly)
{
    const CameraFile before = Photo(1);
    const CameraFile after = Photo(3);
    const struct {
        const char* name;
        std::vector<CameraFile> headless; // one after another from 0x4000, each losing its first sector
        bool directoriesLost;
        std::vector<RescueKind> expected; // between the photos before and after them
    } cases[] = {
        {"the small preview right after the full-size one",
         {PhotoWithSmallPreview(2, false)},
         true,
         {RescueKind::PreviewOnly}},
        // The small preview then runs on into what overwrote the directory.
        {"the small preview last, as the DP2 lays it",
         {PhotoWithSmallPreview(2, true)},
         true,
         {RescueKind::PreviewOnly}},
        {"the directory still there", {PhotoWithSmallPreview(2, true)}, false, {RescueKind::HeaderLost}},
        // Two photos of one camera: previews of one size, never taken for one photo's.
        {"two photos, a preview each",
         {Photo(2, 6000, 1500, 600), Photo(4, 6000, 1500, 600)},
         true,
         {RescueKind::PreviewOnly, RescueKind::PreviewOnly}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        memory = MemoryFileSystem();
        CardImage card(0x10000);
        card.Place(0, before.bytes);
        std::vector<uint64_t> places;
        for (const CameraFile& headless : c.headless) {
            const uint64_t at =
                places.empty() ? 0x4000 : (places.back() + c.headless[0].bytes.size() + 511) / 512 * 512;
            places.push_back(at);
            card.Place(at, headless.bytes);
            card.Scatter(at, at + 0x200, 5);
            if (c.directoriesLost) {
                card.Scatter(at + headless.directory, at + headless.bytes.size(), 8);
            }
        }
        card.Place(0xA000, after.bytes);

        const Rescued r = Run(card.Get());
        EXPECT_EQ(r.files.size(), c.expected.size() + 2);
        if (r.files.size() != c.expected.size() + 2) {
            continue;
        }
        EXPECT_EQ(Names().size(), r.files.size()) << "one file for each photo";
        EXPECT_EQ(r.Output(0), before.bytes);
        EXPECT_EQ(r.Output(r.files.size() - 1), after.bytes);
        for (size_t i = 0; i < c.expected.size(); ++i) {
            const RescuedFile& file = r.files[i + 1];
            const CameraFile& photo = c.headless[i];
            EXPECT_EQ(file.kind, c.expected[i]);
            if (file.kind == RescueKind::PreviewOnly) {
                EXPECT_EQ(file.position, places[i] + photo.preview);
                EXPECT_EQ(file.name, "rescued-000" + std::to_string(i + 2) + ".JPG");
                EXPECT_EQ(r.Output(i + 1), photo.Jpeg()) << "the full-size preview, as the photo holds it";
            } else {
                EXPECT_EQ(r.Output(i + 1), Range(card.Get(), places[i], places[i] + photo.bytes.size()));
            }
        }
    }
}

TEST_F(RescueCardTest, UnreadableSectorsAreSkippedZeroFilledAndCounted)
{
    const CameraFile first = Photo(1, 20000);
    const CameraFile second = Photo(2, 9000);
    const CameraFile third = Photo(3);
    CardImage card(0x40000);
    card.Place(0x0000, first.bytes);
    card.Place(0x8000, second.bytes);
    card.Place(0x20000, third.bytes);
    struct Case {
        uint32_t sectorSize;
        std::vector<std::pair<uint64_t, uint64_t>> bad;
        uint64_t firstUnreadable; // of the first photo, after narrowing to the sector size
        RescueKind secondKind;    // the second lost its directory, or not
    };
    const uint64_t inRaw = first.raw + 3000;
    const uint64_t secondDirectory = 0x8000 + second.directory;
    const Case cases[] = {
        // One bad byte costs its sector; a run of sectors, exactly its sectors.
        {512, {{inRaw, inRaw + 1}}, 512, RescueKind::Whole},
        {512, {{4096, 4096 + 3 * 512}, {secondDirectory, secondDirectory + 8}}, 3 * 512, RescueKind::Restored},
        {4096, {{inRaw, inRaw + 1}}, 4096, RescueKind::Whole},
        // A long dead stretch after the first photo: the scan goes on past it.
        {512, {{inRaw, inRaw + 1}, {0x10000, 0x1C000}}, 512, RescueKind::Whole},
        // The second photo's header cannot be read: its directory still
        // finds it, but a header of zeros is no header: it is lost.
        {512, {{inRaw, inRaw + 1}, {0x8000, 0x8001}}, 512, RescueKind::HeaderLost},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "bad from " << c.bad.back().first << ", sectors of " << c.sectorSize);
        memory = MemoryFileSystem();
        memory.Put(kCamf, first.Camf());
        Faults faults = Faults::BadRanges(c.bad);
        faults.sectorSize = c.sectorSize;
        const Rescued r = Run(card.Get(), faults);
        ASSERT_EQ(r.files.size(), 3u);
        EXPECT_EQ(r.files[0].kind, RescueKind::Whole);
        EXPECT_EQ(r.files[0].unreadable, c.firstUnreadable);
        Bytes expected = first.bytes;
        for (const auto& [from, to] : c.bad) {
            const uint64_t sector = c.sectorSize;
            for (uint64_t at = from / sector * sector; at < (to + sector - 1) / sector * sector; ++at) {
                if (at < expected.size()) {
                    expected[at] = 0;
                }
            }
        }
        EXPECT_EQ(r.Output(0), expected);
        EXPECT_EQ(r.files[1].kind, c.secondKind);
        EXPECT_EQ(r.files[2].kind, RescueKind::Whole);
        EXPECT_EQ(r.Output(2), third.bytes);
        // Narrowing reads around each failure, not every sector of the card.
        EXPECT_LE(failedReads, 40u);
        EXPECT_LE(reads, 400u);
    }
}

// A card of 4 KiB clusters; cluster 2 (index 0 here) at 0x2000.
constexpr uint64_t kCluster = 0x1000;
constexpr uint64_t kDataStart = 0x2000;
constexpr uint64_t ClusterAt(uint64_t index) { return kDataStart + index * kCluster; }

struct InPieces {
    const char* name;
    bool bootSector;                // else the cluster size is inferred
    std::vector<uint64_t> clusters; // where the photo's clusters lie
    uint64_t lastWhole;             // the cluster of the last whole photo
    bool oldCopyOfStart;            // its first cluster also lies, as old data, before it
    uint64_t jpegAt;                // the cluster index of a deleted JPEG the file table lists; 0: none
    size_t fits;                    // 1: rebuilt; else how many ways were found
};

TEST_F(RescueCardTest, APhotoInPiecesAroundOthersIsJoinedOnlyWhenExactlyOneWayFits)
{
    const CameraFile split = Photo(10, 9000);
    ASSERT_EQ((split.bytes.size() + kCluster - 1) / kCluster, 3u);
    const InPieces cases[] = {
        {"the boot sector gives the cluster", true, {1, 3, 5}, 6, false, 0, 1},
        // Without a file table nothing tells whose the clusters between
        // are: rebuilt, but not sure.
        {"no boot sector: the cluster is inferred", false, {1, 3, 5}, 6, false, 0, 1},
        {"old data between its pieces: nothing is invented", true, {1, 3, 6}, 7, false, 0, 0},
        {"a deleted JPEG between its pieces, in the file table", true, {1, 3, 6}, 7, false, 5, 1},
        {"a deleted JPEG listed where a piece of it was written since", true, {1, 3, 5}, 6, false, 3, 1},
        {"an old copy of its start: two ways fit, nothing is invented", true, {1, 3, 5}, 6, true, 0, 2},
    };
    for (const InPieces& c : cases) {
        SCOPED_TRACE(c.name);
        memory = MemoryFileSystem();
        CardImage card(0x40000);
        card.Scatter(kDataStart, card.Get().size(), 3);
        if (c.bootSector) {
            card.Fill(0, kDataStart, 0);
            card.Place(0, FatBootSector(8, 8, 8, 512));
            card.Place(ClusterAt(10), FatFolder(12, {{"IMG_0001JPG", static_cast<uint32_t>(c.jpegAt + 2),
                                                      c.jpegAt != 0 ? 4000u : 0u, true}}));
        }
        // Whole photos of one cluster each in the holes between its pieces.
        std::vector<std::pair<uint64_t, CameraFile>> whole;
        for (const uint64_t index : {uint64_t{2}, uint64_t{4}, c.lastWhole}) {
            whole.push_back({ClusterAt(index), Photo(static_cast<uint32_t>(20 + index), 1500)});
            ASSERT_LE(whole.back().second.bytes.size(), kCluster);
            card.Place(whole.back().first, whole.back().second.bytes);
        }
        std::vector<uint64_t> places;
        for (const uint64_t index : c.clusters) {
            places.push_back(ClusterAt(index));
        }
        card.PlaceClusters(split.bytes, kCluster, places);
        if (c.oldCopyOfStart) {
            card.Place(ClusterAt(0), Slice(split.bytes, 0, kCluster));
        }

        const Rescued r = Run(card.Get());
        const uint64_t directory = places.back() + split.directory % kCluster;
        const auto at = std::find_if(r.files.begin(), r.files.end(),
                                     [&](const RescuedFile& f) { return f.position == places.front(); });
        ASSERT_NE(at, r.files.end());
        if (c.fits == 1) {
            EXPECT_EQ(at->kind, c.bootSector ? RescueKind::Rebuilt : RescueKind::RebuiltUnsure);
            EXPECT_EQ(at->unsureClusters, c.bootSector ? 0u : 2u);
            EXPECT_EQ(at->pieces, 3u);
            EXPECT_EQ(r.Output(static_cast<size_t>(at - r.files.begin())), split.bytes);
            EXPECT_TRUE(r.notJoined.empty());
        } else {
            // Its start on its own, as a piece without a directory; the
            // directory is told of.
            EXPECT_TRUE(at->kind != RescueKind::Rebuilt && at->kind != RescueKind::RebuiltUnsure);
            EXPECT_EQ(at->piecesAmbiguous, c.fits > 1);
            EXPECT_EQ(r.notJoined, (std::vector<std::pair<uint64_t, size_t>>{{directory, c.fits}}));
        }
        for (const auto& placed : whole) {
            const uint64_t position = placed.first;
            const CameraFile& photo = placed.second;
            const auto found = std::find_if(r.files.begin(), r.files.end(),
                                            [&](const RescuedFile& f) { return f.position == position; });
            ASSERT_NE(found, r.files.end());
            EXPECT_EQ(found->kind, RescueKind::Whole);
            EXPECT_EQ(r.Output(static_cast<size_t>(found - r.files.begin())), photo.bytes);
        }
        EXPECT_EQ(Names().size(), r.files.size()) << "nothing else is left in the folder";
    }
}

// A card of one-cluster photos at the given cluster indexes, with the
// folder that lists them at index 0 when entries are given.
Bytes CardOfPhotos(const std::vector<CameraFile>& photos, const std::vector<FolderEntry83>& entries)
{
    CardImage card(0x40000);
    card.Place(0, FatBootSector(8, 8, 8, 512));
    card.Place(ClusterAt(0), FatFolder(2, entries));
    for (size_t i = 0; i < photos.size(); ++i) {
        card.Place(ClusterAt(i + 1), photos[i].bytes);
    }
    return card.Get();
}

uint32_t SizeOf(const CameraFile& photo) { return static_cast<uint32_t>(photo.bytes.size()); }

TEST_F(RescueCardTest, PhotosTakeTheNamesTheFileTableStillGives)
{
    std::vector<CameraFile> photos;
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        photos.push_back(Photo(seed, 1500));
    }
    // Its directory lost: found as a piece, named by its first cluster.
    CardImage lostEnd(0x1000);
    lostEnd.Place(0, photos[5].bytes);
    lostEnd.Scatter(photos[5].directory, 0x1000, 4);
    photos[5].bytes = Slice(lostEnd.Get(), 0, photos[5].directory);
    // Cluster n holds the photo at index n - 3.
    const std::vector<FolderEntry83> entries = {
        {"SDIM0001X3F", 3, SizeOf(photos[0])},
        {"SDIM0002X3F", 4, SizeOf(photos[1]), true},        // deleted between two live ones
        {"SDIM0009X3F", 5, SizeOf(photos[2]) + 1000, true}, // an older photo on the same cluster
        {"SDIM0003X3F", 5, SizeOf(photos[2]), true},
        {"SDIM0004X3F", 6, SizeOf(photos[3])},
        {"BEACH1~1X3F", 7, SizeOf(photos[4]), true, "Beach 1.x3f"}, // the long name keeps its first letter
        {"IMG_0001JPG", 20, 5000, true},
        {"SDIM0006X3F", 8, 20000, true},
    };
    memory.Put(kOut + "/SDIM0004.X3F", {7});

    const Rescued r = Run(CardOfPhotos(photos, entries));
    std::vector<std::string> names;
    for (const RescuedFile& file : r.files) {
        names.push_back(file.name);
        EXPECT_TRUE(file.nameFromTable) << file.name;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"SDIM0001.X3F", "SDIM0002.X3F", "SDIM0003.X3F", "SDIM0004-2.X3F",
                                               "Beach 1.x3f", "SDIM0006.X3F"}));
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(r.Output(i), photos[i].bytes) << names[i];
    }
    EXPECT_EQ(memory.Get(kOut + "/SDIM0004.X3F"), Bytes{7});
}

TEST_F(RescueCardTest, OnExFatADeletedPhotoKeepsItsWholeName)
{
    const CameraFile first = Photo(1, 1500);
    const CameraFile second = Photo(2, 1500);
    CardImage card(0x40000);
    // 4 KiB clusters from 0x2000 on, as on the FAT cards above.
    card.Place(0, ExFatBootSector(16, 9, 3, 62));
    // Entry sets as a folder holds them; the second crosses a sector's end,
    // and one of a folder is passed over.
    Bytes folder =
        Concat({ExFatFileSet("Old.TXT", 40, 10, true), ExFatFileSet("SDIM0001.X3F", 3, SizeOf(first), true)});
    folder.resize(512 - 32, 0);
    folder = Concat({folder, ExFatFileSet("SDIM0002.X3F", 4, SizeOf(second), false)});
    card.Place(ClusterAt(0), folder);
    card.Place(ClusterAt(1), first.bytes);
    card.Place(ClusterAt(2), second.bytes);

    const Rescued r = Run(card.Get());
    ASSERT_EQ(r.files.size(), 2u);
    EXPECT_EQ(r.files[0].name, "SDIM0001.X3F");
    EXPECT_EQ(r.files[1].name, "SDIM0002.X3F");
    EXPECT_EQ(r.Output(0), first.bytes);
    EXPECT_EQ(r.Output(1), second.bytes);
}

TEST_F(RescueCardTest, ALostFirstLetterIsTheOneTheNeighboursAgreeOn)
{
    struct Case {
        const char* name;
        std::vector<FolderEntry83> entries; // the photo's entry is the deleted "?DIM0002X3F"
        std::string expected;
    };
    const CameraFile photo = Photo(1, 1500);
    const uint32_t size = SizeOf(photo);
    const Case cases[] = {
        {"one live neighbour", {{"SDIM0001X3F", 30, 1}, {"SDIM0002X3F", 3, size, true}}, "SDIM0002.X3F"},
        {"neighbours disagree",
         {{"SDIM0001X3F", 30, 1}, {"SDIM0002X3F", 3, size, true}, {"XDIM0003X3F", 31, 1}},
         "_DIM0002.X3F"},
        {"every neighbour deleted too", {{"SDIM0001X3F", 30, 1, true}, {"SDIM0002X3F", 3, size, true}}, "_DIM0002.X3F"},
        {"only a neighbour of another kind", {{"IMG_0001JPG", 30, 1}, {"SDIM0002X3F", 3, size, true}}, "_DIM0002.X3F"},
        {"a name that would lead out of the folder", {{"EVIL~1  X3F", 3, size, true, "../../a/b.X3F"}}, "_.._a_b.X3F"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        memory = MemoryFileSystem();
        const Rescued r = Run(CardOfPhotos({photo}, c.entries));
        ASSERT_EQ(r.files.size(), 1u);
        EXPECT_EQ(r.files[0].name, c.expected);
        EXPECT_EQ(r.Output(0), photo.bytes);
    }
}

TEST_F(RescueCardTest, AnOutputFolderThatCannotTakeThePhotosIsRefusedBeforeAnythingIsRead)
{
    memory.PlaceFolderOn("/media/card", kCard);
    memory.MakeFolders("/media/locked");
    memory.Put(kCard, Photo(1).bytes);
    // A card whose lock switch is on, mounted at /media/locked.
    WriteProtectedFileSystem locked(memory, "/media/locked");
    const struct {
        std::string folder;
        std::optional<RescueRefusal> refused;
        IoProblem why;
    } cases[] = {
        {"/media/card/rescued", RescueRefusal::FolderOnCard, IoProblem::None},
        {"/media/locked", RescueRefusal::FolderRefuses, IoProblem::ReadOnly},
        {"/media/locked/rescued", RescueRefusal::FolderNotMade, IoProblem::ReadOnly},
        {"/media/other", std::nullopt, IoProblem::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        RecordingRescue listener;
        RescueSettings settings;
        settings.outFolder = c.folder;
        FaultyFileSystem counting(locked, Faults::BadRanges({{1ull << 40, (1ull << 40) + 1}}));
        const RescueRun run = Rescue(kCard, settings, listener, counting);
        EXPECT_EQ(run.refused, c.refused);
        EXPECT_EQ(run.why.problem, c.why);
        EXPECT_EQ(counting.Reads() == 0, c.refused.has_value());
        EXPECT_EQ(memory.ListFolder(c.folder).failure.has_value(), c.folder != "/media/locked" && c.refused)
            << "a folder made where nothing may be written";
        EXPECT_EQ(memory.Has(c.folder + "/rescued-0001.X3F"), !c.refused);
    }
    RecordingRescue listener;
    EXPECT_EQ(Rescue("/no/such.img", {}, listener, memory).refused, RescueRefusal::CardMissing);
}

TEST_F(RescueCardTest, ANameThatIsTakenGetsANumberAddedAndAFileThereByteForByteIsNotWrittenAgain)
{
    const CameraFile a = Photo(1);
    const CameraFile b = Photo(2);
    const Bytes card = TwoPhotos(a, b);
    Bytes oneByteOff = b.bytes;
    oneByteOff[oneByteOff.size() / 2] ^= 1;
    const std::map<std::string, Bytes> there = {
        {"rescued-0001.X3F", {1, 2, 3}}, {"rescued-0002-2.X3F", {4}}, {"rescued-0002.X3F", oneByteOff}};
    for (const auto& [name, bytes] : there) {
        memory.Put(kOut + "/" + name, bytes);
    }

    Rescued r = Run(card);
    ASSERT_EQ(r.files.size(), 2u);
    EXPECT_EQ(r.files[0].name, "rescued-0001-2.X3F");
    EXPECT_EQ(r.files[1].name, "rescued-0002-3.X3F");
    EXPECT_FALSE(r.files[0].alreadyThere || r.files[1].alreadyThere);
    EXPECT_EQ(r.Output(0), a.bytes);
    EXPECT_EQ(r.Output(1), b.bytes);

    // Again: each is there, under the name it took, and is not written twice.
    r = Run(card);
    ASSERT_EQ(r.files.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_TRUE(r.files[i].alreadyThere);
        EXPECT_EQ(r.files[i].kind, RescueKind::Whole);
    }
    EXPECT_EQ(r.files[0].name, "rescued-0001-2.X3F");
    EXPECT_EQ(r.files[1].name, "rescued-0002-3.X3F");
    EXPECT_EQ(r.run.totals.Files(), 0u);
    EXPECT_EQ(r.run.totals.alreadyThere, 2u);
    EXPECT_EQ(r.run.totals.Found(), 2u);
    EXPECT_EQ(Names().size(), there.size() + 2);
    for (const auto& [name, bytes] : there) {
        EXPECT_EQ(memory.Get(kOut + "/" + name), bytes) << name;
    }
}

// A disk with room for so many bytes of new files in all: the write that
// would pass them fails, as a full disk's does.
class FillingDisk final : public ForwardingFileSystem {
public:
    FillingDisk(FileSystem& inner, uint64_t room) : ForwardingFileSystem(inner), room_(room) {}
    std::unique_ptr<ByteSink> Create(const std::string& path) override
    {
        auto sink = inner_.Create(path);
        return sink != nullptr ? std::make_unique<Sink>(std::move(sink), room_) : nullptr;
    }

private:
    class Sink final : public ForwardingSink {
    public:
        Sink(std::unique_ptr<ByteSink> inner, uint64_t& room) : ForwardingSink(std::move(inner)), room_(room) {}
        bool Write(std::span<const uint8_t> bytes) override
        {
            if (bytes.size() > room_) {
                return FailsWith(IoProblem::DiskFull);
            }
            room_ -= bytes.size();
            return inner_->Write(bytes);
        }

    private:
        uint64_t& room_;
    };

    uint64_t room_;
};

TEST_F(RescueCardTest, AFailingDiskEndsTheRescueAndTheTotalsSayWhatWasFoundAndWhy)
{
    const CameraFile a = Photo(1);
    const CameraFile b = Photo(2);
    CardImage threePhotos(0xC000);
    threePhotos.Place(0, a.bytes);
    threePhotos.Place(0x4000, b.bytes);
    threePhotos.Place(0x8000, Photo(3).bytes);
    // The first photo without its end: kept aside for the card's end.
    CardImage lostEnd = threePhotos;
    lostEnd.Scatter(a.directory, 0x4000, 4);
    const struct {
        const char* name;
        Bytes card;
        std::optional<Faults> faults;
        uint64_t room;     // when no faults: the disk's room for new files
        size_t written;    // the first photo, whole
        size_t notWritten; // the one that failed, and those waiting then
        IoProblem why;
    } cases[] = {
        {"the disk fills after the first photo", threePhotos.Get(), std::nullopt, a.bytes.size() + 100, 1, 1,
         IoProblem::DiskFull},
        {"a photo without its end waits when the disk fills", lostEnd.Get(), std::nullopt, 100, 0, 2,
         IoProblem::DiskFull},
        {"the last step fails", threePhotos.Get(), Faults::CommitFails(), 0, 0, 1, IoProblem::DeviceFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        memory = MemoryFileSystem();
        FillingDisk disk(memory, c.room);
        const Rescued r = Run(c.card, c.faults, &disk);
        ASSERT_EQ(r.files.size(), c.written);
        if (c.written != 0) {
            EXPECT_EQ(r.Output(0), a.bytes);
        }
        EXPECT_EQ(r.failedAt.size(), 1u) << "one output failed, and the rescue stopped there";
        EXPECT_EQ(r.whys, std::vector<IoProblem>(r.failedAt.size(), c.why));
        const RescueTotals& totals = r.run.totals;
        EXPECT_EQ(totals.notWritten, c.notWritten);
        EXPECT_EQ(totals.whyNotWritten.problem, c.why);
        EXPECT_EQ(totals.Found(), c.written + c.notWritten);
        EXPECT_EQ(Names().size(), r.files.size()) << "only whole outputs are in the folder";
    }
}

} // namespace
} // namespace tamberlin::test
