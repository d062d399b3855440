#include "thumbnails/win32/ExplorerThumbnail.h"

#include <cstring>
#include <vector>

#include "core/x3f/ExifOrientation.h"
#include "thumbnails/win32/WicDecoder.h"

namespace tamberlin::thumbnails {

namespace {

// No camera's preview comes near it; a hostile header that claims more
// must not make the decoder take gigabytes inside Explorer.
constexpr uint64_t kLargestPreviewPixels = 64'000'000;

} // namespace

std::optional<Pixels> ExplorerThumbnail(FileSystem& fs, const std::string& path, int longest)
{
    InputFile input(fs);
    const PhotoPreview photo = FindPhotoPreview(input, path);
    if (photo.failure) {
        return std::nullopt;
    }
    std::vector<uint8_t> jpeg(static_cast<size_t>(photo.length));
    input.Seek(photo.from);
    if (input.Read(jpeg.data(), jpeg.size()) != jpeg.size()) {
        return std::nullopt;
    }
    // A preview cut off part-way is shown as far as it goes, as viewers
    // show it: the decoder is given the end its stream lacks, where it
    // stops as at the end of the image.
    if (jpeg.size() < 2 || jpeg[jpeg.size() - 2] != 0xFF || jpeg.back() != 0xD9) {
        jpeg.insert(jpeg.end(), {0xFF, 0xD9});
    }
    std::optional<WicPicture> picture =
        DecodeWithWic(jpeg, [longest](Size full) { return FitLongest(full, longest); }, kLargestPreviewPixels);
    if (!picture) {
        return std::nullopt;
    }
    Pixels pixels;
    pixels.size = picture->size;
    pixels.channels = 4;
    pixels.bytes.resize(picture->pixels.size() * 4);
    std::memcpy(pixels.bytes.data(), picture->pixels.data(), pixels.bytes.size());
    return Oriented(std::move(pixels), ChooseOrientation(photo.header, ExifOrientation(jpeg), picture->full));
}

} // namespace tamberlin::thumbnails
