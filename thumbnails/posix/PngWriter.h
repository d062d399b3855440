// A thumbnail as a PNG file, made with libpng.
#pragma once

#include "core/files/FileSystem.h"
#include "thumbnails/Thumbnail.h"

namespace tamberlin::thumbnails {

// Writes the PNG file of RGB pixels to sink, which the caller commits;
// false when libpng or the sink failed. Not compressed: the thumbnail
// factory decodes it once and stores a compressed one of its own, and
// compressing it here would cost a quarter again of the whole thumbnail.
bool WritePng(const Pixels& pixels, ByteSink& sink);

} // namespace tamberlin::thumbnails
