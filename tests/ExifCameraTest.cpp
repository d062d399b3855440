// The camera a preview's Exif names, read from bytes that may be damaged or
// forged: found in either byte order and after a JFIF segment, and nothing
// read past the bytes, whatever their lengths, offsets and counts claim.
#include <gtest/gtest.h>

#include "core/x3f/ExifCamera.h"
#include "support/JpegImage.h"
#include "support/X3FBuilder.h"

namespace tamberlin::test {
namespace {

// Where the TIFF structure starts in ExifSegment's bytes after the JPEG's
// start: marker, length, "Exif\0\0".
constexpr size_t kTiff = 2 + 2 + 2 + 6;

void Put(Bytes& bytes, size_t at, std::initializer_list<uint8_t> values)
{
    std::copy(values.begin(), values.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

TEST(ExifCamera, NamesTheCameraInEitherByteOrder)
{
    const Bytes jfif = {0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
    Bytes afterJfif = MakeExifJpeg("SIGMA", "SIGMA dp2 Quattro", 16, 16);
    afterJfif.insert(afterJfif.begin() + 2, jfif.begin(), jfif.end());
    Bytes padded = ExifSegment("SIGMA  ", "SIGMA DP2   ");
    padded.insert(padded.begin(), {0xFF, 0xD8});
    const struct {
        const char* name;
        Bytes jpeg;
        std::string make, model;
    } cases[] = {
        {"little-endian", MakeExifJpeg("SIGMA", "SIGMA sd Quattro H", 16, 16), "SIGMA", "SIGMA sd Quattro H"},
        {"big-endian, as the DP2 writes it", MakeExifJpeg("SIGMA", "SIGMA DP2", 16, 16, 0, true), "SIGMA", "SIGMA DP2"},
        {"texts of four bytes or fewer, in the entry itself", MakeExifJpeg("SGM", "DP1", 16, 16), "SGM", "DP1"},
        {"after a JFIF segment", afterJfif, "SIGMA", "SIGMA dp2 Quattro"},
        {"padded with spaces", padded, "SIGMA", "SIGMA DP2"},
        {"a model of spaces only", MakeExifJpeg("SIGMA", "     ", 16, 16), "SIGMA", ""},
        {"no Exif", MakeJpeg(16, 16), "", ""},
        {"not a JPEG stream", Bytes{'S', 'E', 'C', 'i', 0xFF, 0xE1}, "", ""},
        {"empty", Bytes{}, "", ""},
    };
    for (const auto& c : cases) {
        const ExifCamera camera = CameraInExif(c.jpeg);
        EXPECT_EQ(camera.make, c.make) << c.name;
        EXPECT_EQ(camera.model, c.model) << c.name;
    }
}

TEST(ExifCamera, ReadsNothingPastTheBytesWhateverTheyClaim)
{
    const Bytes good = MakeExifJpeg("SIGMA", "SIGMA sd Quattro", 16, 16);
    const auto damaged = [&](std::initializer_list<std::pair<size_t, std::initializer_list<uint8_t>>> changes) {
        Bytes bytes = good;
        for (const auto& [at, values] : changes) {
            Put(bytes, at, values);
        }
        return bytes;
    };
    const size_t modelEntry = kTiff + 8 + 2 + 12;
    const struct {
        const char* name;
        Bytes jpeg;
        std::string model;
    } cases[] = {
        {"the model's text far past the end", damaged({{modelEntry + 8, {0xF0, 0xFF, 0xFF, 0x7F}}}), ""},
        {"the model's count past the end", damaged({{modelEntry + 4, {0xFF, 0xFF, 0xFF, 0xFF}}}), ""},
        {"the directory past the end", damaged({{kTiff + 4, {0xFF, 0xFF, 0x00, 0x00}}}), ""},
        {"65535 entries claimed", damaged({{kTiff + 8, {0xFF, 0xFF}}}), "SIGMA sd Quattro"},
        {"the segment longer than the stream", damaged({{4, {0xFF, 0xFF}}}), ""},
        {"a segment length below its own two bytes", damaged({{4, {0x00, 0x01}}}), ""},
        {"no byte order", damaged({{kTiff, {'X', 'X'}}}), ""},
        {"the model not of ASCII type", damaged({{modelEntry + 2, {7, 0}}}), ""},
        {"the stream cut inside the segment", Slice(good, 0, kTiff + 20), ""},
    };
    for (const auto& c : cases) {
        // Copied to a buffer of exactly its size, so that the sanitizers
        // see any read past it.
        const std::vector<uint8_t> exact(c.jpeg.begin(), c.jpeg.end());
        EXPECT_EQ(CameraInExif(exact).model, c.model) << c.name;
    }
    // Bytes that are no printable text are shown as "?", and a text stops
    // at 64 characters.
    EXPECT_EQ(CameraInExif(MakeExifJpeg("SIGMA", "SIGMA\x01\xE9", 16, 16)).model, "SIGMA??");
    EXPECT_EQ(CameraInExif(MakeExifJpeg("SIGMA", std::string(300, 'Q'), 16, 16)).model, std::string(64, 'Q'));
}

// The walk every fact of a preview's Exif is read in gives numbers too (an
// orientation is a SHORT): read in the structure's byte order, from the
// entry itself, nothing for a count of 0 or a type that is no number.
TEST(ExifCamera, TheWalkReadsNumbersInTheEntryInEitherByteOrder)
{
    // The Model entry's type and count rewritten, its 4 value bytes then
    // read as a number.
    const auto numbered = [](bool bigEndian, uint8_t type, uint8_t count) {
        Bytes jpeg = MakeExifJpeg("SIGMA", "SIGMA DP2", 16, 16, 0, bigEndian);
        const size_t entry = kTiff + 8 + 2 + 12;
        Put(jpeg, entry + 2, bigEndian ? std::initializer_list<uint8_t>{0, type} : std::initializer_list<uint8_t>{type, 0});
        Put(jpeg, entry + 4, bigEndian ? std::initializer_list<uint8_t>{0, 0, 0, count}
                                       : std::initializer_list<uint8_t>{count, 0, 0, 0});
        Put(jpeg, entry + 8, {0x00, 0x06, 0x00, 0x01});
        return jpeg;
    };
    const struct {
        const char* name;
        Bytes jpeg;
        std::optional<uint32_t> number;
    } cases[] = {
        {"a SHORT, big-endian", numbered(true, 3, 1), 6},
        {"a SHORT, little-endian", numbered(false, 3, 1), 0x0600},
        {"a LONG, big-endian", numbered(true, 4, 1), 0x00060001},
        {"a SHORT of no values", numbered(true, 3, 0), std::nullopt},
        {"a RATIONAL", numbered(true, 5, 1), std::nullopt},
    };
    for (const auto& c : cases) {
        std::optional<uint32_t> number;
        std::string text = "not seen";
        ForEachExifEntry(c.jpeg, [&](const ExifEntry& entry) {
            if (entry.Tag() == 0x0110) {
                number = entry.Number();
                text = entry.Text();
            }
            return true;
        });
        EXPECT_EQ(number, c.number) << c.name;
        EXPECT_EQ(text, "") << c.name << ": a number is no text";
    }
}

} // namespace
} // namespace tamberlin::test
