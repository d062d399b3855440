// An image decoded by the Windows Imaging Component, made smaller while it
// is decoded where the decoder can (a JPEG by its DCT) and scaled to the
// size asked for: what the batch window's preview pane and Explorer's
// thumbnails both show.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "thumbnails/Thumbnail.h"

namespace tamberlin::thumbnails {

struct WicPicture {
    Size full; // the image's own size
    Size size;
    // Rows from the top, each pixel 0xAARRGGBB with its colour multiplied
    // by its alpha: Windows' 32-bit bitmaps, and the toolkit's pictures.
    std::vector<uint32_t> pixels;
};

// encoded decoded and scaled to the size fit gives for its own; nullopt
// when it cannot be decoded, or claims more than largestPixels pixels (a
// hostile header must not make the decoder allocate gigabytes). COM must be
// started on the calling thread.
std::optional<WicPicture> DecodeWithWic(std::span<const uint8_t> encoded, const std::function<Size(Size full)>& fit,
                                        uint64_t largestPixels);

} // namespace tamberlin::thumbnails
