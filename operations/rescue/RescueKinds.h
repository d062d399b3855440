// What a rescued file can be, in one table: the rescue's totals and the
// front-ends' count lines read it, so that a kind is never counted one way
// and summed another. What each kind is called is the front-ends' (words/).
#pragma once

#include <array>
#include <cstddef>
#include <span>

namespace tamberlin {

enum class RescueKind {
    Whole,         // exactly the bytes the camera wrote, found by its directory
    Rebuilt,       // its pieces, joined as its directory says, every cluster free of other files
    RebuiltUnsure, // the same, but some clusters taken may belong to other files: the table could not tell
    Restored,      // a header without a directory, restored as restore does
    NotRestored,   // the same, written as found: it needs camera information first
    // Its directory and sections check out but its header is lost: written
    // with the header of a good photo from the same camera, or as found.
    HeaderTaken,
    HeaderLost,
    PreviewOnly, // the JPEG preview of a photo that could not be made whole
};

inline constexpr size_t kRescueKinds = 8;

struct RescueKindInfo {
    RescueKind kind;
    bool x3f;        // an X3F file; else a JPEG preview
    bool unfinished; // the user has more to do for it: the rescue does not end clean
};

// Every kind, in the order the count line gives them.
std::span<const RescueKindInfo> RescueKinds();
const RescueKindInfo& KindInfo(RescueKind kind);

// Counts by kind.
struct KindCounts {
    std::array<size_t, kRescueKinds> counts{};

    size_t& operator[](RescueKind kind) { return counts[static_cast<size_t>(kind)]; }
    size_t operator[](RescueKind kind) const { return counts[static_cast<size_t>(kind)]; }
    size_t X3FFiles() const;
    size_t Previews() const { return (*this)[RescueKind::PreviewOnly]; }
    size_t Unfinished() const;
};

} // namespace tamberlin
