// A preview decoded with libjpeg as it is read from the X3F file, scaled by
// the decoder's DCT while decoding (to an eighth at most) and shrunk to fit
// as its rows come: the preview is read in pieces and never held whole, and
// the memory taken is the thumbnail's and a row's.
#pragma once

#include <cstdint>
#include <optional>

#include "core/files/InputFile.h"
#include "thumbnails/Thumbnail.h"

namespace tamberlin::thumbnails {

struct DecodedPreview {
    Pixels pixels; // RGB, fitted into the square asked for
    Size full;     // the preview's own size
    std::optional<int> exifOrientation;
};

// The JPEG stream of length bytes at from in input, fitted into a square of
// longest pixels; nullopt when it cannot be decoded. Damaged data is
// decoded as far as it goes, as viewers show it.
std::optional<DecodedPreview> DecodeToFit(InputFile& input, uint64_t from, uint64_t length, int longest);

} // namespace tamberlin::thumbnails
