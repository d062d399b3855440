// The JPEG previews that a card rescue finds outside any photo it could
// make whole, gathered photo by photo. Cameras from the DP1 on write a
// full-size preview and then a small one (right after it, or after the
// raw image); a photo of which only the previews are left gives one of
// them, the longest, and never both.
#pragma once

#include <memory>

#include "operations/rescue/RescueOutput.h"

namespace tamberlin::rescue {

class PhotoPreviews {
public:
    // Whether a complete preview found after those held, with no photo's
    // start or end between, is the same photo's: its small one. That one
    // is smaller on both sides than the photo's first, and comes once;
    // the previews of two photos from one camera are of one size.
    bool SamePhoto(const Preview& preview) const;

    // Holds a complete preview: as the next of the photo held when it is
    // the same photo's, else as a new photo's, after Release. Of one
    // photo's previews the longest stays, between equals the later, with
    // the number the photo took; a length that the next section's
    // identifier ends counts before one that ran on past the photo.
    void Hold(std::unique_ptr<Preview> preview);

    // The photo ended: its preview, to be written, or nullptr.
    std::unique_ptr<Preview> Release();

    // A file found whole from start on holds the photo held, when its
    // previews lie there: they are dropped, and the number the photo took
    // is given back for the file (0 when nothing was dropped).
    unsigned DropFrom(uint64_t start);
    // The preview held, when it lies from start on: it may be the small
    // preview of a photo in pieces whose directory follows, kept with that
    // directory until it is known whether the photo is joined.
    std::unique_ptr<Preview> TakeFrom(uint64_t start);

    const Preview* Held() const { return kept_.get(); }

private:
    std::unique_ptr<Preview> kept_;
    uint32_t columns_ = 0, rows_ = 0; // the photo's first preview's
    bool second_ = false;             // the photo has given its small one
};

} // namespace tamberlin::rescue
