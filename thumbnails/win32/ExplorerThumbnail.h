// The thumbnail Explorer shows of an X3F photo: its preview found as
// extraction finds it, decoded by the Windows Imaging Component to fit,
// turned as the photo was taken.
#pragma once

#include <optional>
#include <string>

#include "core/files/FileSystem.h"
#include "thumbnails/Thumbnail.h"

namespace tamberlin::thumbnails {

// The thumbnail of the photo at path, at most longest pixels a side, in
// Windows' 32-bit pixels (BGRA, rows from the top); nullopt when it has no
// preview that can be shown. COM must be started on the calling thread.
std::optional<Pixels> ExplorerThumbnail(FileSystem& fs, const std::string& path, int longest);

// The thumbnail provider's class, as the registry names it.
inline constexpr const wchar_t* kProviderClass = L"{77FF154D-2E5F-431B-9478-CC29CD73EF6C}";

} // namespace tamberlin::thumbnails
