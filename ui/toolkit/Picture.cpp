/*
 * Checks sizes before the backend does any work. FittedSize computes the box an image takes, and
 * PictureView shows either an image or a text, clearing the other.
 */
#include "ui/toolkit/Picture.h"

#include <algorithm>

#include "ui/toolkit/Backend.h"

namespace tamberlin::ui {

std::shared_ptr<const Image> DecodeImage(const std::vector<uint8_t>& encoded, Size fit)
{
    // Empty data or a box with no area returns nullptr without calling the backend.
    if (encoded.empty() || fit.width <= 0 || fit.height <= 0) {
        return nullptr;
    }
    return backend::DecodeImage(encoded, fit);
}

Size FittedSize(Size full, Size fit)
{
    if (full.width <= 0 || full.height <= 0 || fit.width <= 0 || fit.height <= 0) {
        return {};
    }
    if (full.width <= fit.width && full.height <= fit.height) {
        return full;
    }
    // 64-bit: a hostile header's width times a box's height overflows int.
    const int64_t byWidth = int64_t{full.height} * fit.width / full.width;
    if (byWidth <= fit.height) {
        // At least one pixel, so a very wide image never gets zero height.
        return {fit.width, static_cast<int>(std::max<int64_t>(1, byWidth))};
    }
    // 3000x4000 into 200x200: the width-limited height 266 is too tall, so the height limits it:
    // 3000*200/4000 = 150, giving 150x200.
    const int64_t byHeight = int64_t{full.width} * fit.height / full.height;
    return {static_cast<int>(std::max<int64_t>(1, byHeight)), fit.height};
}

PictureView::PictureView(Container& parent, std::string name) : Control(&parent, std::move(name))
{
    Attach(backend::CreateControl(backend::Kind::Picture, parent.Native(), *this));
}

void PictureView::ShowPicture(std::shared_ptr<const Image> image)
{
    image_ = std::move(image);
    // Text() is empty while a picture shows.
    text_.clear();
    backend::SetPicture(Native(), image_.get());
    backend::SetText(Native(), "");
}

void PictureView::ShowText(const std::string& text)
{
    image_.reset();
    text_ = text;
    backend::SetPicture(Native(), nullptr);
    backend::SetText(Native(), text);
}

} // namespace tamberlin::ui
