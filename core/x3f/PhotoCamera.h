// What a photo's sections tell of the camera that took it: the model its
// property section names, or else the one its full-size preview's Exif
// names (the Quattro cameras write no property section), and its raw
// image, whose type and format tell its generation. Read from a whole
// file, a file being restored or a card, through the reading the caller
// gives; every length is held to what is read.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "core/files/FileAccess.h"
#include "core/x3f/X3FGenerations.h"
#include "core/x3f/X3FLayout.h"

namespace tamberlin {

// A section where a photo's directory, or a scan, places it.
struct SectionPlace {
    uint64_t offset = 0;
    uint64_t length = 0; // identifier included
    char letter = 0;     // the identifier's letter: SectionImage, SectionProperties, ...
};

// Reads bytes of the photo at offset into into; returns how many it could.
using ReadPhotoBytes = std::function<size_t(uint64_t offset, std::span<uint8_t> into)>;

struct PhotoCamera {
    std::string model; // empty when neither the properties nor the preview name one
    RawImage raw;      // the longest image section that is not a JPEG preview; zeros when none
};

// The camera of the photo whose sections are sections. Reads each image
// section's header, the first property section (at most
// kLargestPropertyRead of it) and, where that names no camera, the start of
// the longest JPEG preview (at most kExifSearchBytes).
PhotoCamera CameraOfSections(std::span<const SectionPlace> sections, const ReadPhotoBytes& read);

// The camera of the whole file open in file, whose directory lists entries.
PhotoCamera CameraOfFile(InputFile& file, std::span<const DirectoryEntry> entries);

// The version its header gives, when file begins with "FOVb"; else 0.
uint32_t HeaderVersionOf(InputFile& file);

} // namespace tamberlin
