// How a camera held the photo, as the Exif data of its JPEG preview says:
// the Orientation entry of the first image directory in the APP1 "Exif"
// segment, which cameras write before the image data.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "core/x3f/Exif.h"

namespace tamberlin {

// The orientation in jpeg's Exif data, 1 to 8 as Exif numbers them (1 as
// shot, 6 turned a quarter clockwise to be seen upright, 3 a half turn, 8
// a quarter counter-clockwise; 2, 4, 5 and 7 mirrored); nullopt where there
// is none, or it cannot be read within jpeg. Reads nothing outside jpeg,
// whatever its lengths and offsets say.
std::optional<int> ExifOrientation(std::span<const uint8_t> jpeg);

// The same, of an APP1 segment's body (after its length), for a decoder
// that has set the segment apart already: nullopt unless it is "Exif".
std::optional<int> ExifOrientationOfSegment(std::span<const uint8_t> body);

} // namespace tamberlin
