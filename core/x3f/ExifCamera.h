// The camera a JPEG stream's Exif names: the Make and Model of its first
// image directory, as the cameras from the SD14 on write them into their
// full-size preview. The Quattro cameras write no property section, so this
// is where their files name the camera. Read from bytes that cannot be
// trusted: every length and offset is held to the bytes given.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "core/x3f/Exif.h"

namespace tamberlin {

struct ExifCamera {
    std::string make;  // "SIGMA"
    std::string model; // "SIGMA dp2 Quattro"; empty when the Exif names none
};

// The camera the Exif segment (APP1) of jpeg names, where jpeg begins a JPEG
// stream; empty texts when it has no such segment or the segment names
// none; texts as ExifEntry::Text gives them.
ExifCamera CameraInExif(std::span<const uint8_t> jpeg);

} // namespace tamberlin
