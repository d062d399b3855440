// The orientation read from a preview's Exif segment, and nothing read
// outside the bytes given, whatever the segment's numbers say.
#include <gtest/gtest.h>

#include "core/x3f/ExifOrientation.h"
#include "support/JpegImage.h"

namespace tamberlin {
namespace {

using test::ExifSegment;
using test::MakeJpeg;
using test::WithSegment;
using Bytes = std::vector<uint8_t>;

// A segment of another kind, marker included.
Bytes Segment(uint8_t marker, const std::string& body)
{
    Bytes segment;
    test::jpeg_detail::Marker(segment, marker, Bytes(body.begin(), body.end()));
    return segment;
}

// The Exif segment with bytes changed, each at a place counted from the
// TIFF header's first byte.
Bytes ExifChanged(int orientation, std::initializer_list<std::pair<size_t, uint8_t>> changes)
{
    Bytes segment = ExifSegment(orientation);
    for (const auto& [at, value] : changes) {
        segment.at(4 + 6 + at) = value;
    }
    return segment;
}

TEST(ExifOrientation, ReadsTheFirstDirectorysEntryInEitherByteOrderAfterOtherSegments)
{
    const Bytes jpeg = MakeJpeg(16, 8);
    const struct {
        const char* what;
        Bytes stream;
        std::optional<int> orientation;
    } cases[] = {
        {"no Exif", jpeg, std::nullopt},
        {"as shot, Intel order", WithSegment(jpeg, ExifSegment(1)), 1},
        {"a quarter clockwise", WithSegment(jpeg, ExifSegment(6)), 6},
        {"Motorola order", WithSegment(jpeg, ExifSegment(8, true)), 8},
        {"mirrored", WithSegment(jpeg, ExifSegment(5)), 5},
        {"after JFIF and XMP segments",
         WithSegment(WithSegment(WithSegment(jpeg, ExifSegment(3)), Segment(0xE1, "http://ns.adobe.com/xap/1.0/")),
                     Segment(0xE0, std::string("JFIF\0\1\2", 7))),
         3},
        {"after the image data begins",
         [&] {
             Bytes stream = jpeg;
             const Bytes exif = ExifSegment(6);
             stream.insert(stream.end() - 2, exif.begin(), exif.end());
             return stream;
         }(),
         std::nullopt},
        {"not a JPEG stream", Bytes{'F', 'O', 'V', 'b', 0xFF, 0xD8}, std::nullopt},
        {"a value Exif does not define", WithSegment(jpeg, ExifSegment(9)), std::nullopt},
        {"zero", WithSegment(jpeg, ExifSegment(0)), std::nullopt},
        {"the entry of another type", WithSegment(jpeg, ExifChanged(6, {{10 + 12 + 2, 4}})), std::nullopt},
        {"a wrong magic number", WithSegment(jpeg, ExifChanged(6, {{2, 43}})), std::nullopt},
        {"the directory past the segment", WithSegment(jpeg, ExifChanged(6, {{4, 0xF0}})), std::nullopt},
        {"more entries than the segment holds, none of them the orientation",
         WithSegment(jpeg, ExifChanged(6, {{9, 0xFF}, {10 + 12, 0x13}})), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExifOrientation(c.stream), c.orientation) << c.what;
    }
}

TEST(ExifOrientation, ReadsNothingPastTheBytesItIsGiven)
{
    // Every cut of a stream whose Exif segment is there: the orientation
    // once the entry is within, nothing before; a sanitizer build sees any
    // read past the cut, as each cut is a buffer of its own.
    const Bytes whole = WithSegment(MakeJpeg(16, 8), ExifSegment(6));
    const Bytes segment = ExifSegment(6);
    for (size_t size = 0; size <= segment.size() + 2 + 4; ++size) {
        const Bytes cut(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(size));
        const std::optional<int> got = ExifOrientation(cut);
        if (size >= 2 + segment.size()) {
            EXPECT_EQ(got, 6) << size;
        } else {
            EXPECT_EQ(got, std::nullopt) << size;
        }
    }
}

TEST(ExifOrientation, GivesUpOnASegmentWhoseLengthRunsPastTheStream)
{
    Bytes stream = WithSegment(MakeJpeg(16, 8), ExifSegment(6));
    stream[4] = 0xFF; // the segment's length, high byte
    EXPECT_EQ(ExifOrientation(stream), std::nullopt);
    stream[4] = 0x00;
    stream[5] = 0x01; // shorter than its own length field
    EXPECT_EQ(ExifOrientation(stream), std::nullopt);
}

} // namespace
} // namespace tamberlin
