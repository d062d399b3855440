// The X3F container's layout as this program reads and writes it: section
// identifiers, the directory at the end of the file, the image and
// camera-information sections' headers. The ground every other rule of the
// format stands on. Constants are named like types, without a prefix:
// ImageHeaderSize, DirectoryEntrySize.
#pragma once

#include <array>
#include <cstdint>

namespace tamberlin {

// A header longer than this is no camera's.
inline constexpr uint64_t LongestHeader = 64 * 1024;

// Cameras write a handful of directory entries; a directory claiming more
// than this is not an X3F directory.
inline constexpr uint64_t MostDirectoryEntries = 1000;

// The largest file the X3F format can address: its offsets are 32-bit.
inline constexpr uint64_t LargestX3FSize = UINT32_MAX;

// Every section opens with "SEC" and a kind letter.
inline bool IsSectionIdentifier(const uint8_t* group) { return group[0] == 'S' && group[1] == 'E' && group[2] == 'C'; }
inline constexpr char SectionImage = 'i';
inline constexpr char SectionProperties = 'p';
inline constexpr char SectionCamf = 'c';
inline constexpr char SectionSppa = 's'; // the sd Quattro's SPPA section
inline constexpr char SectionDirectory = 'd';

// The DirectorySection: "SECd", format version 2.0, entry count, entries,
// and the last four bytes of the file (the DirectoryPointer) pointing back
// at "SECd".
inline constexpr uint32_t DirectoryFormatVersion = 0x00020000;
inline constexpr uint64_t DirectoryHeaderSize = 12;
inline constexpr uint64_t DirectoryEntrySize = 12;
inline constexpr uint64_t DirectoryPointerSize = 4;

// Image sections: a 28-byte header whose byte 12 is the low byte of the data
// format; 18 means the data after the header are a JPEG stream.
inline constexpr uint64_t ImageHeaderSize = 28;
inline constexpr uint64_t DataFormatOffset = 12;
inline constexpr uint8_t ImageFormatJpeg = 18;
// The image's width in the header, its height in the four bytes after it.
inline constexpr uint64_t ImageColumnsOffset = 16;

// A camera-information section's header: "SECc", its version, its type and
// four words that depend on the type; the data follow.
inline constexpr uint64_t CamfHeaderSize = 28;
inline constexpr uint64_t CamfTypeOffset = 8;

using SectionType = std::array<char, 4>;
inline constexpr SectionType TypeImage = {'I', 'M', 'A', '2'};
inline constexpr SectionType TypeProperties = {'P', 'R', 'O', 'P'};
inline constexpr SectionType TypeCamf = {'C', 'A', 'M', 'F'};
inline constexpr SectionType TypeSppa = {'S', 'P', 'P', 'A'};

struct DirectoryEntry {
    uint32_t Offset = 0; // first byte of the section, its identifier
    uint32_t Length = 0; // identifier included
    SectionType Type{};
};

} // namespace tamberlin
