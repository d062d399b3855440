// The camera a JPEG stream's Exif names: the Make and Model of its first
// image directory, as the cameras from the SD14 on write them into their
// full-size preview. The Quattro cameras write no property section, so this
// is where their files name the camera. Read from bytes that cannot be
// trusted: every length and offset is held to the bytes given.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace tamberlin {

// The most of a preview read for its Exif: the Exif segment comes first and
// is at most 64 KiB long.
inline constexpr uint64_t kLargestExifRead = uint64_t{66} << 10;

struct ExifCamera {
    std::string make;  // "SIGMA"
    std::string model; // "SIGMA dp2 Quattro"; empty when the Exif names none
};

// The camera the Exif segment (APP1) of jpeg names, where jpeg begins a JPEG
// stream; empty texts when it has no such segment or the segment names
// none. Texts end at their first NUL, lose trailing spaces, keep at most 64
// characters, and show a byte that is not printable ASCII as '?'.
ExifCamera CameraInExif(std::span<const uint8_t> jpeg);

// One entry of the Exif's first image directory, read in the TIFF
// structure's own byte order; its value is looked for only within the
// structure.
class ExifEntry {
public:
    ExifEntry(std::span<const uint8_t> tiff, bool bigEndian, uint64_t at) : tiff_(tiff), bigEndian_(bigEndian), at_(at) {}

    uint16_t Tag() const;
    uint16_t Type() const; // 2 ASCII, 3 SHORT, 4 LONG, ...
    // An ASCII entry's text, as CameraInExif gives it; empty for another type.
    std::string Text() const;
    // A SHORT or LONG entry's first value; nothing for another type.
    std::optional<uint32_t> Number() const;

private:
    std::span<const uint8_t> tiff_;
    bool bigEndian_;
    uint64_t at_;
};

// Calls seen(entry) for each entry of the first image directory of jpeg's
// Exif segment, in order, until it returns false: every fact this program
// reads from a preview's Exif is read in this one walk, held to jpeg's
// bytes whatever their lengths, offsets and counts claim.
void ForEachExifEntry(std::span<const uint8_t> jpeg, const std::function<bool(const ExifEntry&)>& seen);

} // namespace tamberlin
