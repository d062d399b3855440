// What every platform's thumbnail maker shares: the preview found as
// extraction finds it, the turn the header or the Exif data gives, the
// fitting, the turning of the pixels, and the averaging that makes a large
// picture small.
#include <gtest/gtest.h>

#include "support/CameraFile.h"
#include "support/MemoryFileSystem.h"
#include "support/ThumbnailCases.h"
#include "thumbnails/Thumbnail.h"

namespace tamberlin::thumbnails {
namespace {

using test::Bytes;
using test::MemoryFileSystem;

TEST(FitLongest, KeepsProportionsAndNeverEnlarges)
{
    const struct {
        Size full;
        int longest;
        Size fitted;
    } cases[] = {
        {{2640, 1760}, 256, {256, 171}}, {{1760, 2640}, 256, {171, 256}}, {{2640, 1760}, 1024, {1024, 683}},
        {{221, 147}, 256, {221, 147}},   {{256, 256}, 256, {256, 256}},   {{5000, 1}, 128, {128, 1}},
        {{0, 0}, 128, {1, 1}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FitLongest(c.full, c.longest), c.fitted) << c.full.width << "x" << c.full.height;
    }
}

// A picture of w by h one-byte pixels, each its own number.
Pixels Numbered(int w, int h)
{
    Pixels pixels{{w, h}, 1, {}};
    for (int i = 0; i < w * h; ++i) {
        pixels.bytes.push_back(static_cast<uint8_t>(i));
    }
    return pixels;
}

TEST(Oriented, TurnsAndMirrorsAsEachExifOrientationSays)
{
    // Stored:  0 1 2
    //          3 4 5
    const struct {
        int orientation;
        Size size;
        Bytes shown;
    } cases[] = {
        {1, {3, 2}, {0, 1, 2, 3, 4, 5}}, {2, {3, 2}, {2, 1, 0, 5, 4, 3}}, {3, {3, 2}, {5, 4, 3, 2, 1, 0}},
        {4, {3, 2}, {3, 4, 5, 0, 1, 2}}, {5, {2, 3}, {0, 3, 1, 4, 2, 5}}, {6, {2, 3}, {3, 0, 4, 1, 5, 2}},
        {7, {2, 3}, {5, 2, 4, 1, 3, 0}}, {8, {2, 3}, {2, 5, 1, 4, 0, 3}}, {0, {3, 2}, {0, 1, 2, 3, 4, 5}},
    };
    for (const auto& c : cases) {
        const Pixels turned = Oriented(Numbered(3, 2), c.orientation);
        EXPECT_EQ(turned.size, c.size) << c.orientation;
        EXPECT_EQ(turned.bytes, c.shown) << c.orientation;
    }
}

TEST(Oriented, MovesEachPixelWhole)
{
    Pixels rgb{{2, 1}, 3, {1, 2, 3, 4, 5, 6}};
    const Pixels turned = Oriented(rgb, 6);
    EXPECT_EQ(turned.size, (Size{1, 2}));
    EXPECT_EQ(turned.bytes, (Bytes{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(Oriented(rgb, 3).bytes, (Bytes{4, 5, 6, 1, 2, 3}));
}

TEST(ChooseOrientation, TakesTheHeadersTurnUnlessThePreviewIsUprightAlreadyElseTheExifData)
{
    const HeaderTurn quarter{kQuarterClockwise, {2640, 1760}};
    const HeaderTurn asShot{kAsShot, {2640, 1760}};
    const struct {
        const char* what;
        std::optional<HeaderTurn> header;
        std::optional<int> exif;
        Size preview;
        int orientation;
    } cases[] = {
        {"the header's quarter turn", quarter, std::nullopt, {2640, 1760}, kQuarterClockwise},
        {"the header's, over the Exif data's", quarter, kQuarterCounterClockwise, {2640, 1760}, kQuarterClockwise},
        {"a header as shot, over the Exif data's", asShot, kQuarterClockwise, {2640, 1760}, kAsShot},
        {"a preview stored upright already", quarter, std::nullopt, {1760, 2640}, kAsShot},
        {"a half turn, whatever the preview's sides",
         HeaderTurn{kHalfTurn, {2640, 1760}},
         std::nullopt,
         {1760, 2640},
         kHalfTurn},
        {"no header's turn: the Exif data's", std::nullopt, 8, {2640, 1760}, 8},
        {"neither", std::nullopt, std::nullopt, {2640, 1760}, kAsShot},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ChooseOrientation(c.header, c.exif, c.preview), c.orientation) << c.what;
    }
}

TEST(RowShrinker, AveragesThePixelsThatFallInEachOfTheResults)
{
    // 5 by 3 into 2 by 2: columns 0-2 and 3-4, rows 0-1 and 2.
    RowShrinker shrinker({5, 3}, {2, 2}, 1);
    const uint8_t rows[3][5] = {{10, 20, 30, 100, 200}, {40, 50, 60, 0, 0}, {7, 8, 9, 250, 251}};
    for (const auto& row : rows) {
        shrinker.Add(row);
    }
    const Pixels small = shrinker.Take();
    EXPECT_EQ(small.size, (Size{2, 2}));
    EXPECT_EQ(small.bytes, (Bytes{35, 75, 8, 251})); // 210 / 6, 300 / 4 (rounded), 24 / 3, 501 / 2 (rounded)
}

TEST(RowShrinker, NeverEnlargesAndLeavesRowsThatNeverCameBlack)
{
    RowShrinker shrinker({2, 4}, {4, 2}, 1);
    const uint8_t row[2] = {90, 90};
    shrinker.Add(row);
    const Pixels small = shrinker.Take();
    EXPECT_EQ(small.size, (Size{2, 2}));
    EXPECT_EQ(small.bytes, (Bytes{90, 90, 0, 0}));
}

TEST(FindPhotoPreview, FindsExtractionsPreviewAndTheTurnWhereItsVersionKeepsIt)
{
    using test::thumbnail_cases::CameraFileOf;
    using test::thumbnail_cases::QuattroFile;
    const Bytes jpeg = test::MakeJpeg(64, 32);
    const struct {
        const char* what;
        Bytes file;
        std::optional<int> orientation;
    } cases[] = {
        {"2.2, a quarter clockwise", CameraFileOf(0x00020002, 232, 90, jpeg), kQuarterClockwise},
        {"3.0, as shot", CameraFileOf(0x00030000, 424, 0, jpeg), kAsShot},
        {"4.1: its rotation at byte 48, not where 2.x keeps it", QuattroFile(90, jpeg), kQuarterClockwise},
        {"a header of no known version", CameraFileOf(0x00010000, 232, 90, jpeg), std::nullopt},
    };
    for (const auto& c : cases) {
        MemoryFileSystem fs;
        fs.Put("/p.X3F", c.file);
        InputFile input(fs);
        const PhotoPreview photo = FindPhotoPreview(input, "/p.X3F");
        ASSERT_FALSE(photo.failure) << c.what;
        ASSERT_EQ(photo.length, jpeg.size()) << c.what;
        Bytes found(jpeg.size());
        input.Seek(photo.from);
        input.Read(found.data(), found.size());
        EXPECT_EQ(found, jpeg) << c.what;
        EXPECT_EQ(photo.header ? std::optional(photo.header->orientation) : std::nullopt, c.orientation) << c.what;
    }
}

TEST(FindPhotoPreview, RefusesAPreviewNoCameraWritesAndCutsOneThatRunsPastTheFile)
{
    MemoryFileSystem fs;
    test::CameraFile huge = test::MakeCameraFile({.preview = Bytes(kLargestPreview + 1, 0xFF)});
    fs.Put("/huge.X3F", huge.bytes);
    InputFile input(fs);
    EXPECT_EQ(FindPhotoPreview(input, "/huge.X3F").failure, Outcome::JpegNotFound);

    // The directory is kept, the preview's end lost with the raw image.
    test::CameraFile file = test::MakeCameraFile(
        {.preview = Bytes(1000, 0xFF), .raw = std::nullopt, .camfBody = std::nullopt, .propBody = std::nullopt});
    Bytes cut = test::Slice(file.bytes, 0, file.preview + 600);
    const Bytes directory = test::Slice(file.bytes, file.directory, file.bytes.size() - file.directory);
    cut.insert(cut.end(), directory.begin(), directory.end());
    test::thumbnail_cases::PutU32(cut, cut.size() - 4, file.preview + 600);
    fs.Put("/cut.X3F", cut);
    const PhotoPreview photo = FindPhotoPreview(input, "/cut.X3F");
    EXPECT_FALSE(photo.failure);
    EXPECT_EQ(photo.from, file.preview + ImageHeaderSize);
    EXPECT_EQ(photo.length, 600 - ImageHeaderSize + directory.size());
}

} // namespace
} // namespace tamberlin::thumbnails
