// Previews decoded by the Windows Imaging Component, scaled while they are
// decoded, as Explorer's thumbnails are (thumbnails/win32/WicDecoder).
#include "thumbnails/win32/WicDecoder.h"
#include "ui/toolkit/Picture.h"
#include "ui/toolkit/win32/Win32Backend.h"

#include <objbase.h>

namespace tamberlin::ui::backend {

namespace {

// COM for the thread in hand, as long as the decoding takes.
class ComForThread {
public:
    ComForThread() : started_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {}
    ~ComForThread()
    {
        if (started_) {
            CoUninitialize();
        }
    }
    ComForThread(const ComForThread&) = delete;
    ComForThread& operator=(const ComForThread&) = delete;

private:
    bool started_;
};

} // namespace

std::shared_ptr<const Image> DecodeImage(const std::vector<uint8_t>& encoded, Size fit)
{
    const ComForThread com;
    std::optional<thumbnails::WicPicture> picture = thumbnails::DecodeWithWic(
        encoded,
        [fit](thumbnails::Size full) {
            const Size fitted = FittedSize({full.width, full.height}, fit);
            return thumbnails::Size{fitted.width, fitted.height};
        },
        kLargestDecodedPixels);
    if (!picture) {
        return nullptr;
    }
    auto image = std::make_shared<Image>();
    image->width = picture->size.width;
    image->height = picture->size.height;
    image->pixels = std::move(picture->pixels);
    return image;
}

Size ScreenPixels(Size designed)
{
    const UINT dpi = win32::SystemDpi();
    return {win32::Scale(designed.width, dpi), win32::Scale(designed.height, dpi)};
}

} // namespace tamberlin::ui::backend
