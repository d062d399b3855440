// The names of the files the operations write, derived from the input's.
#pragma once

#include <string>
#include <string_view>

namespace tamberlin {

// The input path without the extension of its last component, followed by
// "_restored.X3F": /raw/IMG0042.x3f gives /raw/IMG0042_restored.X3F.
std::string RestoredPathFor(std::string_view input);

// The input path with what follows the last "." of its last component
// replaced by "JPG" (/raw/IMG0042.x3f gives /raw/IMG0042.JPG); a last
// component without "." gets ".JPG". A "." in a folder name is never touched.
std::string JpegPathFor(std::string_view input);

} // namespace tamberlin
