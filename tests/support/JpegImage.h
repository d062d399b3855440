// Real JPEG images for the tests that decode previews: baseline, 4:4:4,
// each 8 by 8 block of one colour (a block's DC coefficient alone) with a
// little grain, so that any decoder reads them and a thumbnail shows the
// pattern. Small to write and quick to decode, at whatever size a preview
// has.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace tamberlin::test {

namespace jpeg_detail {

class BitWriter {
public:
    explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}
    void Put(uint32_t bits, int count)
    {
        for (int i = count - 1; i >= 0; --i) {
            byte_ = static_cast<uint8_t>((byte_ << 1) | ((bits >> i) & 1));
            if (++filled_ == 8) {
                Flush();
            }
        }
    }
    // The last byte padded with ones, as the format asks.
    void Finish()
    {
        while (filled_ != 0) {
            Put(1, 1);
        }
    }

private:
    void Flush()
    {
        out_.push_back(byte_);
        if (byte_ == 0xFF) {
            out_.push_back(0x00);
        }
        byte_ = 0;
        filled_ = 0;
    }
    std::vector<uint8_t>& out_;
    uint8_t byte_ = 0;
    int filled_ = 0;
};

// The format's example table for the luminance DC differences: the code of
// each size category 0 to 11, and its length.
struct Code {
    uint32_t bits;
    int length;
};
inline constexpr Code kDcCodes[12] = {{0b00, 2},     {0b010, 3},     {0b011, 3},      {0b100, 3},
                                      {0b101, 3},    {0b110, 3},     {0b1110, 4},     {0b11110, 5},
                                      {0b111110, 6}, {0b1111110, 7}, {0b11111110, 8}, {0b111111110, 9}};
inline constexpr uint8_t kDcLengths[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};

inline void Marker(std::vector<uint8_t>& out, uint8_t marker, const std::vector<uint8_t>& body)
{
    const size_t length = body.size() + 2;
    out.insert(out.end(), {0xFF, marker, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)});
    out.insert(out.end(), body.begin(), body.end());
}

inline void PutDc(BitWriter& bits, int difference)
{
    int magnitude = difference < 0 ? -difference : difference;
    int size = 0;
    while (magnitude != 0) {
        ++size;
        magnitude >>= 1;
    }
    bits.Put(kDcCodes[size].bits, kDcCodes[size].length);
    if (size != 0) {
        const int value = difference >= 0 ? difference : difference + (1 << size) - 1;
        bits.Put(static_cast<uint32_t>(value), size);
    }
    bits.Put(0, 1); // the end of the block: its AC coefficients are all zero
}

} // namespace jpeg_detail

// A width by height JPEG image whose colours are a gradient turned by seed.
inline std::vector<uint8_t> MakeJpeg(int width, int height, uint32_t seed = 0)
{
    using namespace jpeg_detail;
    std::vector<uint8_t> out = {0xFF, 0xD8};
    // One quantisation table of eights: a DC coefficient is the level less 128.
    std::vector<uint8_t> table(65, 8);
    table[0] = 0;
    Marker(out, 0xDB, table);
    Marker(out, 0xC0,
           {8, static_cast<uint8_t>(height >> 8), static_cast<uint8_t>(height), static_cast<uint8_t>(width >> 8),
            static_cast<uint8_t>(width), 3, 1, 0x11, 0, 2, 0x11, 0, 3, 0x11, 0});
    std::vector<uint8_t> huffman = {0x00};
    huffman.insert(huffman.end(), std::begin(kDcLengths), std::end(kDcLengths));
    for (uint8_t category = 0; category < 12; ++category) {
        huffman.push_back(category);
    }
    // AC: one code, "0", for the end of a block.
    huffman.insert(huffman.end(), {0x10, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00});
    Marker(out, 0xC4, huffman);
    Marker(out, 0xDA, {3, 1, 0x00, 2, 0x00, 3, 0x00, 0, 63, 0});

    BitWriter bits(out);
    const int across = (width + 7) / 8;
    const int down = (height + 7) / 8;
    int previous[3] = {0, 0, 0};
    for (int by = 0; by < down; ++by) {
        for (int bx = 0; bx < across; ++bx) {
            const int red = (bx * 255 / std::max(1, across - 1) + static_cast<int>(seed) * 67) % 256;
            const int green = (by * 255 / std::max(1, down - 1) + static_cast<int>(seed) * 29) % 256;
            const int blue = (255 - red + green) / 2;
            const int levels[3] = {(77 * red + 150 * green + 29 * blue) >> 8,
                                   ((-43 * red - 85 * green + 128 * blue) >> 8) + 128,
                                   ((128 * red - 107 * green - 21 * blue) >> 8) + 128};
            for (int component = 0; component < 3; ++component) {
                // A grain of a few levels, as a photo has: without it the
                // coded blocks repeat, and long runs of equal bytes look
                // like a wiped card to the rescue.
                const uint32_t grain =
                    (static_cast<uint32_t>(bx * 7919 + by * 104729 + component * 31) ^ seed) * 2654435761u;
                const int dc = std::clamp(levels[component] + static_cast<int>(grain >> 29) - 4, 0, 255) - 128;
                PutDc(bits, dc - previous[component]);
                previous[component] = dc;
            }
        }
    }
    bits.Finish();
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

// An APP1 "Exif" segment, marker included, whose first image directory
// holds an ImageWidth entry and then the Orientation, in the byte order
// asked for, as cameras write it.
inline std::vector<uint8_t> ExifSegment(int orientation, bool bigEndian = false)
{
    std::vector<uint8_t> tiff;
    const auto put = [&](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            const int shift = bigEndian ? 8 * (bytes - 1 - i) : 8 * i;
            tiff.push_back(static_cast<uint8_t>(value >> shift));
        }
    };
    const uint8_t order = bigEndian ? 'M' : 'I';
    tiff.push_back(order);
    tiff.push_back(order);
    put(42, 2);
    put(8, 4); // the first directory, right after the header
    put(2, 2);
    put(0x0100, 2); // ImageWidth, LONG
    put(4, 2);
    put(1, 4);
    put(2640, 4);
    put(0x0112, 2); // Orientation, SHORT
    put(3, 2);
    put(1, 4);
    put(static_cast<uint32_t>(orientation), 2);
    put(0, 2);
    put(0, 4); // no next directory
    std::vector<uint8_t> body(6 + tiff.size());
    std::copy_n("Exif\0", 6, body.begin());
    std::copy(tiff.begin(), tiff.end(), body.begin() + 6);
    std::vector<uint8_t> segment;
    jpeg_detail::Marker(segment, 0xE1, body);
    return segment;
}

// jpeg with segment put right after its start-of-image marker.
inline std::vector<uint8_t> WithSegment(std::vector<uint8_t> jpeg, const std::vector<uint8_t>& segment)
{
    jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
    return jpeg;
}

// An Exif segment (APP1) whose first directory names the camera, as the
// cameras from the SD14 on put one in their JPEG previews: the TIFF
// structure in either byte order, the Make and the Model as ASCII texts
// after the directory.
inline std::vector<uint8_t> ExifSegment(const std::string& make, const std::string& model, bool bigEndian = false)
{
    std::vector<uint8_t> tiff;
    const auto u16 = [&](uint32_t value) {
        const uint8_t hi = static_cast<uint8_t>(value >> 8), lo = static_cast<uint8_t>(value);
        tiff.insert(tiff.end(),
                    bigEndian ? std::initializer_list<uint8_t>{hi, lo} : std::initializer_list<uint8_t>{lo, hi});
    };
    const auto u32 = [&](uint32_t value) {
        if (bigEndian) {
            u16(value >> 16);
            u16(value & 0xFFFF);
        } else {
            u16(value & 0xFFFF);
            u16(value >> 16);
        }
    };
    tiff.insert(tiff.end(),
                bigEndian ? std::initializer_list<uint8_t>{'M', 'M'} : std::initializer_list<uint8_t>{'I', 'I'});
    u16(42);
    u32(8);
    const uint32_t texts = 8 + 2 + 2 * 12 + 4;
    u16(2);
    const std::string* values[] = {&make, &model};
    uint32_t at = texts;
    for (uint32_t i = 0; i < 2; ++i) {
        const uint32_t count = static_cast<uint32_t>(values[i]->size()) + 1;
        u16(0x010F + i); // Make, Model
        u16(2);          // ASCII
        u32(count);
        if (count <= 4) {
            std::vector<uint8_t> inline_(4, 0);
            std::copy(values[i]->begin(), values[i]->end(), inline_.begin());
            tiff.insert(tiff.end(), inline_.begin(), inline_.end());
        } else {
            u32(at);
            at += count;
        }
    }
    u32(0); // no further directory
    for (const std::string* value : values) {
        if (value->size() + 1 > 4) {
            tiff.insert(tiff.end(), value->begin(), value->end());
            tiff.push_back(0);
        }
    }
    std::vector<uint8_t> segment = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
    segment.insert(segment.end(), tiff.begin(), tiff.end());
    const size_t length = segment.size() - 2;
    segment[2] = static_cast<uint8_t>(length >> 8);
    segment[3] = static_cast<uint8_t>(length);
    return segment;
}

// A JPEG image as MakeJpeg makes it, with an Exif segment naming the camera
// right after its start, where cameras put it.
inline std::vector<uint8_t> MakeExifJpeg(const std::string& make, const std::string& model, int width, int height,
                                         uint32_t seed = 0, bool bigEndian = false)
{
    return WithSegment(MakeJpeg(width, height, seed), ExifSegment(make, model, bigEndian));
}

} // namespace tamberlin::test
