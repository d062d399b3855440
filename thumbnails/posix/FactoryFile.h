// The file a thumbnail factory makes for the thumbnailer to fill. tumbler
// (XFCE's) makes its temporary file, hands over its name and reads the
// thumbnail back through the descriptor it keeps open: a file put over
// that name would never be seen. GNOME's factory hands over a fresh name.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace tamberlin::thumbnails {

enum class FactoryFileFill { NotThere, Filled, Failed };

// Writes png into the file at path, in place, when it is a regular file and
// empty: the thumbnail, or on any failure the file emptied again (Failed).
// NotThere, touching nothing, when path names no such file: the thumbnail
// is then written beside it and put at the name.
FactoryFileFill FillFactoryFile(const std::string& path, std::span<const uint8_t> png);

} // namespace tamberlin::thumbnails
