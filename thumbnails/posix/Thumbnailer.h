// tamberlin-thumbnailer's work apart from the process, which the tests run
// in theirs: the arguments a thumbnail factory passes, the thumbnail
// written whole or not at all, and the exit status.
#pragma once

#include <string>
#include <vector>

#include "core/files/FileSystem.h"
#include "thumbnails/posix/FactoryFile.h"

namespace tamberlin::thumbnails {

// The exit statuses: the thumbnail is written; the file has no preview that
// can be shown (none, a damaged file, not an X3F file, or it cannot be
// read); the arguments are wrong; the thumbnail cannot be written.
enum ThumbnailerStatus { kWritten = 0, kNoThumbnail = 1, kUsage = 2, kNotWritten = 3 };

// The longer side of a thumbnail when no size is asked for: the size of
// the large thumbnails of the freedesktop.org thumbnail folders.
inline constexpr int kDefaultSize = 256;

// How the thumbnail goes into a file a thumbnail factory made for it
// (FillFactoryFile), a file outside fs; none for a file system of its own.
using FactoryFileFiller = FactoryFileFill (*)(const std::string& path, std::span<const uint8_t> png);

// Runs the thumbnailer on its arguments (after the program's name): prints
// only for --help, --version and wrong arguments.
int RunThumbnailer(const std::vector<std::string>& arguments, FileSystem& fs, FactoryFileFiller fill = nullptr);

} // namespace tamberlin::thumbnails
