// The X3F container as far as this program reads and writes it: section
// identifiers, the directory at the end of the file and the walk through it.
// Constants are named like types, without a prefix: ImageHeaderSize,
// DirectoryEntrySize.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "core/FileAccess.h"
#include "core/Outcome.h"

namespace tamberlin {

// The largest file the X3F format can address: its offsets are 32-bit.
inline constexpr uint64_t LargestX3FSize = UINT32_MAX;

// Every section opens with "SEC" and a kind letter.
inline constexpr char SectionImage = 'i';
inline constexpr char SectionProperties = 'p';
inline constexpr char SectionCamf = 'c';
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

// A camera-information section's header: "SECc", its version, its kind and
// four words that depend on the kind; the data follow.
inline constexpr uint64_t CamfHeaderSize = 28;

using SectionType = std::array<char, 4>;
inline constexpr SectionType TypeImage = {'I', 'M', 'A', '2'};
inline constexpr SectionType TypeProperties = {'P', 'R', 'O', 'P'};
inline constexpr SectionType TypeCamf = {'C', 'A', 'M', 'F'};

struct DirectoryEntry {
    uint32_t Offset = 0; // first byte of the section, its identifier
    uint32_t Length = 0; // identifier included
    SectionType Type{};
};

struct WalkResult {
    std::optional<Outcome> Status; // empty, or the failure
    uint32_t Offset = 0;           // of the entry kept among those that passed the test
    uint32_t Length = 0;           // 0 when none passed
};

// Which of the entries that pass a test the walk keeps.
enum class Keep {
    Last,    // the last in directory order
    Largest, // the one with the most bytes in the file; between equals, the last
};

// Decides whether an entry is the section a reader wants; may read the file.
// It answers the same for the same entry, so that the walk asks once for a
// run of equal entries.
using EntryTest = bool (*)(const DirectoryEntry& entry, InputFile& file);

// Passes an image section whose data-format byte says JPEG.
bool IsJpegImageEntry(const DirectoryEntry& entry, InputFile& file);
// Passes an entry whose type is exactly "CAMF".
bool IsCamfEntry(const DirectoryEntry& entry, InputFile& file);
// Passes an entry whose type is exactly "PROP".
bool IsPropertiesEntry(const DirectoryEntry& entry, InputFile& file);

// Opens path into file and visits the directory's entries in order; of the
// entries that pass test, the one keep says is kept. The file stays open for
// the caller, who can copy the kept section from it.
WalkResult WalkDirectory(InputFile& file, const std::string& path, EntryTest test, Keep keep = Keep::Last);

// How the preview is found: cameras from the DP1 on write a full-size JPEG
// preview and a small one after it, so the largest is the preview.
inline constexpr Keep kPreviewKeep = Keep::Largest;

} // namespace tamberlin
