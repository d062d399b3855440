// The photos every thumbnail maker is tried on, on both platforms (the
// Linux thumbnailer, the Windows thumbnail provider): a file of each camera
// generation, photos held upright, and files that give no thumbnail. Each
// preview is a real JPEG whose corners have colours of their own, so that
// a thumbnail shows which way it was turned.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "support/CameraFile.h"
#include "support/JpegImage.h"

namespace tamberlin::test {

// A stored picture's corners, as MakeJpeg colours them; Lost where the
// stream ended before them, which decoders show grey.
enum class Corner { TopLeft, TopRight, BottomLeft, BottomRight, Lost };

struct Rgb {
    int red, green, blue;
};

inline Rgb ColourOf(Corner corner)
{
    switch (corner) {
    case Corner::TopLeft:
        return {0, 0, 127};
    case Corner::TopRight:
        return {255, 0, 0};
    case Corner::BottomLeft:
        return {0, 255, 255};
    case Corner::BottomRight:
        return {255, 255, 127};
    case Corner::Lost:
        break;
    }
    return {128, 128, 128};
}

// A JPEG decoded, scaled and averaged keeps a corner's colour within this.
inline bool LooksLike(Rgb seen, Rgb colour)
{
    constexpr int kTolerance = 48;
    return std::abs(seen.red - colour.red) <= kTolerance && std::abs(seen.green - colour.green) <= kTolerance &&
           std::abs(seen.blue - colour.blue) <= kTolerance;
}

struct ThumbnailCase {
    std::string name;
    Bytes file;
    // The thumbnail at 256 pixels; nullopt when the file gives none.
    int width = 0, height = 0;
    // The stored corners shown at the thumbnail's top left, top right,
    // bottom left and bottom right.
    std::array<Corner, 4> shows{Corner::TopLeft, Corner::TopRight, Corner::BottomLeft, Corner::BottomRight};
    bool Gives() const { return width != 0; }
};

// What is wrong with a thumbnail of c of width by height pixels, whose
// colour at x, y is at(x, y): its size, or a corner's colour; empty when
// nothing is.
template <typename At> std::string WhatDiffers(const ThumbnailCase& c, int width, int height, At at)
{
    if (width != c.width || height != c.height) {
        return c.name + ": " + std::to_string(width) + "x" + std::to_string(height) + ", not " +
               std::to_string(c.width) + "x" + std::to_string(c.height);
    }
    const int places[4][2] = {{0, 0}, {width - 1, 0}, {0, height - 1}, {width - 1, height - 1}};
    std::string wrong;
    for (size_t i = 0; i < 4; ++i) {
        const Rgb seen = at(places[i][0], places[i][1]);
        const Rgb want = ColourOf(c.shows[i]);
        if (!LooksLike(seen, want)) {
            wrong += c.name + ": corner " + std::to_string(i) + " is " + std::to_string(seen.red) + "," +
                     std::to_string(seen.green) + "," + std::to_string(seen.blue) + ", not about " +
                     std::to_string(want.red) + "," + std::to_string(want.green) + "," + std::to_string(want.blue) +
                     "\n";
        }
    }
    return wrong;
}

namespace thumbnail_cases {

inline void PutU32(Bytes& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        bytes.at(at + static_cast<size_t>(i)) = static_cast<uint8_t>(value >> (8 * i));
    }
}

// A camera's file of header version version and headerSize bytes, its
// rotation at byte 36 as versions 2 and 3 keep it; with the small preview
// of the cameras from the DP1 on when small is set.
inline Bytes CameraFileOf(uint32_t version, size_t headerSize, uint32_t rotation, const Bytes& preview,
                          bool small = false)
{
    CameraFileOptions options;
    options.headerSize = headerSize;
    options.preview = preview;
    if (small) {
        options.smallPreview = MakeJpeg(221, 147, 3);
    }
    Bytes file = MakeCameraFile(options).bytes;
    PutU32(file, 4, version);
    PutU32(file, 36, rotation);
    return file;
}

// A Quattro's file: a 768-byte header of version 4.1 whose image size and
// rotation stand at bytes 40, 44 and 48. Its bytes 28 to 39 are no 2.x
// fields, though here they would pass for them: a size, and a half turn
// where 2.x keeps the rotation.
inline Bytes QuattroFile(uint32_t rotation, const Bytes& preview)
{
    Bytes file = CameraFileOf(0x00040001, 768, 180, preview);
    PutU32(file, 28, 5424);
    PutU32(file, 32, 3616);
    PutU32(file, 40, 5424);
    PutU32(file, 44, 3616);
    PutU32(file, 48, rotation);
    return file;
}

} // namespace thumbnail_cases

inline std::vector<ThumbnailCase> ThumbnailCases()
{
    using namespace thumbnail_cases;
    using C = Corner;
    const Bytes preview = MakeJpeg(2640, 1760);
    const std::array<Corner, 4> clockwise{C::BottomLeft, C::TopLeft, C::BottomRight, C::TopRight};
    const std::array<Corner, 4> counterClockwise{C::TopRight, C::BottomRight, C::TopLeft, C::BottomLeft};
    const std::array<Corner, 4> halfTurn{C::BottomRight, C::BottomLeft, C::TopRight, C::TopLeft};
    Bytes damaged = CameraFileOf(0x00020002, 232, 0, preview);
    PutU32(damaged, damaged.size() - 4, static_cast<uint32_t>(damaged.size())); // the directory's pointer, lost
    Bytes cut = preview;
    cut.resize(cut.size() * 2 / 3);
    return {
        {"SD14, version 2.2, as shot", CameraFileOf(0x00020002, 232, 0, preview), 256, 171},
        {"SD14 held upright, a quarter clockwise", CameraFileOf(0x00020002, 232, 90, preview), 171, 256, clockwise},
        {"SD14 upside down", CameraFileOf(0x00020002, 232, 180, preview), 256, 171, halfTurn},
        {"DP2, version 2.3, the full-size preview of two", CameraFileOf(0x00020003, 264, 0, preview, true), 256, 171},
        {"Merrill, version 3.0, a quarter counter-clockwise", CameraFileOf(0x00030000, 424, 270, preview, true), 171,
         256, counterClockwise},
        {"Quattro, version 4.1, turned by its preview's Exif", QuattroFile(90, WithSegment(preview, ExifSegment(6))),
         171, 256, clockwise},
        {"Quattro as shot: the 2.x rotation's place is not read", QuattroFile(0, WithSegment(preview, ExifSegment(1))),
         256, 171},
        {"a preview the camera stored upright already", CameraFileOf(0x00020002, 232, 90, MakeJpeg(1760, 2640)), 171,
         256},
        {"a preview cut off part-way, shown as far as it goes",
         CameraFileOf(0x00020002, 232, 0, cut),
         256,
         171,
         {C::TopLeft, C::TopRight, C::Lost, C::Lost}},
        {"only a small preview, never enlarged", CameraFileOf(0x00020003, 264, 0, MakeJpeg(221, 147)), 221, 147},
        {"SD10: no JPEG preview", MakeCameraFile({.headerSize = 232, .previewFormat = 6}).bytes},
        {"a damaged directory, in which extraction finds no preview", damaged},
        {"a preview that is no JPEG stream", CameraFileOf(0x00020002, 232, 0, Bytes(4096, 0x5A))},
        {"not an X3F file", Bytes{'h', 'e', 'l', 'l', 'o', '\n'}},
    };
}

} // namespace tamberlin::test
