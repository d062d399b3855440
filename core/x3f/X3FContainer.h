// The walk through an X3F file's directory, which every reader of a whole
// file uses to find a section: the preview, the camera information, the
// properties.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/Outcome.h"
#include "core/files/FileAccess.h"
#include "core/x3f/X3FLayout.h"

namespace tamberlin {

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

// The entries of path's directory in order (a run of equal ones once), at
// most most of them; none when the walk would fail. For a reader that
// looks at several sections at once.
std::vector<DirectoryEntry> DirectoryEntries(InputFile& file, const std::string& path,
                                             size_t most = MostDirectoryEntries);

// How the preview is found: cameras from the DP1 on write a full-size JPEG
// preview and a small one after it, so the largest is the preview.
inline constexpr Keep kPreviewKeep = Keep::Largest;

} // namespace tamberlin
