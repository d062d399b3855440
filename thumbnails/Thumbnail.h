// What a thumbnail of an X3F photo is made from, on every platform: the
// preview that extraction finds, turned as the photo was taken, made small.
// Decoding is the platform's (libjpeg on Linux, the Windows Imaging
// Component on Windows); finding, turning and shrinking are here, once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/files/InputFile.h"
#include "core/Outcome.h"

namespace tamberlin::thumbnails {

struct Size {
    int width = 0;
    int height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

// Orientations as Exif numbers them: how to turn the stored picture to see
// it upright.
inline constexpr int kAsShot = 1;
inline constexpr int kHalfTurn = 3;
inline constexpr int kQuarterClockwise = 6;
inline constexpr int kQuarterCounterClockwise = 8;

// The rotation the photo's header gives, with the image's size before it.
struct HeaderTurn {
    int orientation = kAsShot;
    Size image;
};

// Where a photo's preview lies, and how its header says to turn it.
struct PhotoPreview {
    std::optional<Outcome> failure; // JpegNotFound where there is none, or none that can be shown
    uint64_t from = 0;
    uint64_t length = 0;
    std::optional<HeaderTurn> header;
};

// A preview larger than this is not read: no camera writes one near it.
inline constexpr uint64_t kLargestPreview = 32u << 20;

// Opens path into input and finds its preview as extraction does, and the
// turn its header gives; input stays open to read the preview from.
PhotoPreview FindPhotoPreview(InputFile& input, const std::string& path);

// The header's rotation, where the header's fields are known for its
// version.
std::optional<HeaderTurn> HeaderRotation(InputFile& input);

// How to turn a preview of size preview: as the header says, unless the
// preview's sides already lie the other way round from the header's image
// (a camera that stored it turned); else as its Exif data says; else as
// shot.
int ChooseOrientation(const std::optional<HeaderTurn>& header, std::optional<int> exif, Size preview);

// The size an image of size full takes in a square of longest pixels,
// proportions kept, never enlarged, never less than one pixel a side.
Size FitLongest(Size full, int longest);

// Pixels in rows from the top, channels bytes each, in the platform's
// order (RGB for PNG, BGRA for Windows' bitmaps).
struct Pixels {
    Size size;
    int channels = 3;
    std::vector<uint8_t> bytes;
};

// pixels turned to be seen upright, as orientation says: themselves when
// they are already.
Pixels Oriented(Pixels pixels, int orientation);

// A large image made small as its rows are decoded, one at a time: each
// pixel of the result is the mean of the pixels of the image that fall in
// it. Holds only the result and a row of sums.
class RowShrinker {
public:
    RowShrinker(Size from, Size to, int channels);

    // The next row of the large image, from.width pixels.
    void Add(const uint8_t* row);
    // The result, once every row was added; rows never added stay black.
    Pixels Take();

private:
    void Flush();
    Size from_;
    int channels_;
    Pixels result_;
    std::vector<uint64_t> sums_;
    std::vector<uint64_t> counts_;
    std::vector<int> column_; // the result's column of each of the image's
    int row_ = 0;             // of the image, next to come
    int target_ = 0;          // the result's row the sums are for
};

} // namespace tamberlin::thumbnails
