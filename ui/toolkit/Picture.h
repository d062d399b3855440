// Pictures: a decoded image, the decoding that makes one small on a worker
// thread, and the control that shows one, or a text in its place.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ui/toolkit/Controls.h"
#include "ui/toolkit/Types.h"

namespace tamberlin::ui {

// Pixels in rows from the top, each 0xAARRGGBB with its colour multiplied by
// its alpha, as both platforms draw them.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    size_t Bytes() const { return pixels.size() * sizeof(uint32_t); }
};

// An image no larger than this many pixels before scaling is decoded: a
// hostile header that claims more would make the decoder allocate gigabytes.
inline constexpr uint64_t kLargestDecodedPixels = 120'000'000;

// Decodes an encoded image (a JPEG preview), scaled while decoding to fit in
// fit, keeping its proportions; nullptr when it cannot be decoded. Damaged
// data never crash or hang it. Runs on any thread, and is slow: never on the
// GUI thread.
std::shared_ptr<const Image> DecodeImage(const std::vector<uint8_t>& encoded, Size fit);

// The size an image of size full takes when fitted into fit, proportions
// kept, never enlarged.
Size FittedSize(Size full, Size fit);

// A sunken box showing one picture, centred and fitted into it, or a text
// in its place (what there is instead: "Reading...", "No preview").
class PictureView : public Control {
public:
    PictureView(Container& parent, std::string name);

    void ShowPicture(std::shared_ptr<const Image> image);
    void ShowText(const std::string& text);

    const std::shared_ptr<const Image>& Picture() const { return image_; }
    // The text shown; empty while a picture is.
    const std::string& Text() const { return text_; }

private:
    std::shared_ptr<const Image> image_;
    std::string text_;
};

} // namespace tamberlin::ui
