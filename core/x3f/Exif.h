// The Exif data of a JPEG stream: the first image directory of the TIFF
// structure in its APP1 "Exif" segment, which cameras write before the
// image data. Every fact this program reads from a preview's Exif (the
// camera that took it, how it was held) is read by this one walk, from
// bytes that cannot be trusted: every length, offset and count is held to
// the bytes given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace tamberlin {

// The first bytes of a JPEG stream that the Exif segment can lie in: it
// comes before the image data, after at most a JFIF segment, and one
// segment holds at most 64 KiB.
inline constexpr size_t kExifSearchBytes = 128 * 1024;

// One entry of the Exif's first image directory, read in the TIFF
// structure's own byte order; its value is looked for only within the
// structure.
class ExifEntry {
public:
    ExifEntry(std::span<const uint8_t> tiff, bool bigEndian, uint64_t at) : tiff_(tiff), bigEndian_(bigEndian), at_(at)
    {
    }

    uint16_t Tag() const;
    uint16_t Type() const; // 2 ASCII, 3 SHORT, 4 LONG, ...
    // An ASCII entry's text up to its first NUL, without trailing spaces,
    // at most 64 characters, a byte that is not printable ASCII shown as
    // '?'; empty for another type.
    std::string Text() const;
    // A SHORT or LONG entry's first value; nothing for another type.
    std::optional<uint32_t> Number() const;

private:
    std::span<const uint8_t> tiff_;
    bool bigEndian_;
    uint64_t at_;
};

// Calls seen(entry) for each entry of the first image directory of jpeg's
// Exif segment, in order, until it returns false.
void ForEachExifEntry(std::span<const uint8_t> jpeg, const std::function<bool(const ExifEntry&)>& seen);

// The same, of an APP1 segment's body (after its length), for a decoder
// that has set the segment apart already: no entry unless it is "Exif".
void ForEachExifEntryOfSegment(std::span<const uint8_t> body, const std::function<bool(const ExifEntry&)>& seen);

} // namespace tamberlin
