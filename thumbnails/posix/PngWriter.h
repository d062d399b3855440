// A thumbnail as a PNG file, made with libpng.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "thumbnails/Thumbnail.h"

namespace tamberlin::thumbnails {

// The bytes of the PNG file of RGB pixels, made whole in memory before any
// of them is written; nullopt when libpng failed. Not compressed: the
// thumbnail factory decodes it once and stores a compressed one of its own,
// and compressing it here would cost a quarter again of the whole thumbnail.
std::optional<std::vector<uint8_t>> EncodePng(const Pixels& pixels);

} // namespace tamberlin::thumbnails
