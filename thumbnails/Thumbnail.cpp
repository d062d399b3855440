#include "thumbnails/Thumbnail.h"

#include <algorithm>
#include <utility>

#include "core/x3f/X3FHeader.h"
#include "operations/ExtractJpeg.h"

namespace tamberlin::thumbnails {

PhotoPreview FindPhotoPreview(InputFile& input, const std::string& path)
{
    PhotoPreview photo;
    const PreviewPlace place = FindPreview(input, path);
    if (place.status) {
        photo.failure = place.status;
        return photo;
    }
    // A preview that runs past the end of the file gives what the file holds.
    const uint64_t size = input.Size();
    photo.from = place.from;
    photo.length = place.from < size ? std::min(place.length, size - place.from) : 0;
    if (photo.length == 0 || photo.length > kLargestPreview) {
        photo.failure = Outcome::JpegNotFound;
        return photo;
    }
    photo.header = HeaderRotation(input);
    return photo;
}

std::optional<HeaderTurn> HeaderRotation(InputFile& input)
{
    uint8_t bytes[HeaderFieldsSize];
    input.Seek(0);
    if (input.Read(bytes, sizeof bytes) != sizeof bytes) {
        return std::nullopt;
    }
    // Every version's own fields: a Quattro keeps its rotation at byte 48.
    const std::optional<HeaderFields> fields = ReadHeaderFields(bytes);
    if (!fields) {
        return std::nullopt;
    }
    HeaderTurn turn;
    turn.image = {static_cast<int>(fields->columns), static_cast<int>(fields->rows)};
    switch (fields->rotation) {
    case 90:
        turn.orientation = kQuarterClockwise;
        break;
    case 180:
        turn.orientation = kHalfTurn;
        break;
    case 270:
        turn.orientation = kQuarterCounterClockwise;
        break;
    default:
        turn.orientation = kAsShot;
        break;
    }
    return turn;
}

int ChooseOrientation(const std::optional<HeaderTurn>& header, std::optional<int> exif, Size preview)
{
    if (header) {
        const bool quarter =
            header->orientation == kQuarterClockwise || header->orientation == kQuarterCounterClockwise;
        const bool headerTall = header->image.height > header->image.width;
        const bool previewTall = preview.height > preview.width;
        if (quarter && preview.width != preview.height && headerTall != previewTall) {
            return kAsShot;
        }
        return header->orientation;
    }
    return exif.value_or(kAsShot);
}

Size FitLongest(Size full, int longest)
{
    const int64_t width = std::max(full.width, 1);
    const int64_t height = std::max(full.height, 1);
    const int64_t side = std::max(longest, 1);
    if (width <= side && height <= side) {
        return {static_cast<int>(width), static_cast<int>(height)};
    }
    if (width >= height) {
        return {static_cast<int>(side), static_cast<int>(std::max<int64_t>(1, (height * side + width / 2) / width))};
    }
    return {static_cast<int>(std::max<int64_t>(1, (width * side + height / 2) / height)), static_cast<int>(side)};
}

namespace {

// Where the pixel at x, y of the upright picture lies in the stored one,
// of w by h pixels.
std::pair<int, int> StoredPlace(int orientation, int x, int y, int w, int h)
{
    switch (orientation) {
    case 2: // mirrored
        return {w - 1 - x, y};
    case kHalfTurn:
        return {w - 1 - x, h - 1 - y};
    case 4: // upside down, mirrored
        return {x, h - 1 - y};
    case 5: // mirrored, then a quarter counter-clockwise
        return {y, x};
    case kQuarterClockwise:
        return {y, h - 1 - x};
    case 7: // mirrored, then a quarter clockwise
        return {w - 1 - y, h - 1 - x};
    case kQuarterCounterClockwise:
        return {w - 1 - y, x};
    default:
        return {x, y};
    }
}

} // namespace

Pixels Oriented(Pixels pixels, int orientation)
{
    if (orientation < 2 || orientation > 8) {
        return pixels;
    }
    const int w = pixels.size.width;
    const int h = pixels.size.height;
    const bool across = orientation >= 5; // the sides change places
    Pixels turned;
    turned.size = across ? Size{h, w} : Size{w, h};
    turned.channels = pixels.channels;
    turned.bytes.resize(pixels.bytes.size());
    const auto channels = static_cast<size_t>(pixels.channels);
    for (int y = 0; y < turned.size.height; ++y) {
        for (int x = 0; x < turned.size.width; ++x) {
            const auto [sx, sy] = StoredPlace(orientation, x, y, w, h);
            const size_t from = (static_cast<size_t>(sy) * static_cast<size_t>(w) + static_cast<size_t>(sx)) * channels;
            const size_t to =
                (static_cast<size_t>(y) * static_cast<size_t>(turned.size.width) + static_cast<size_t>(x)) * channels;
            std::copy_n(pixels.bytes.begin() + static_cast<ptrdiff_t>(from), channels,
                        turned.bytes.begin() + static_cast<ptrdiff_t>(to));
        }
    }
    return turned;
}

RowShrinker::RowShrinker(Size from, Size to, int channels) : from_(from), channels_(channels)
{
    result_.size = {std::clamp(to.width, 1, std::max(from.width, 1)),
                    std::clamp(to.height, 1, std::max(from.height, 1))};
    result_.channels = channels;
    const auto width = static_cast<size_t>(result_.size.width);
    result_.bytes.assign(width * static_cast<size_t>(result_.size.height) * static_cast<size_t>(channels), 0);
    sums_.assign(width * static_cast<size_t>(channels), 0);
    counts_.assign(width, 0);
    column_.resize(static_cast<size_t>(std::max(from.width, 0)));
    for (size_t x = 0; x < column_.size(); ++x) {
        column_[x] = static_cast<int>(static_cast<int64_t>(x) * result_.size.width / from.width);
    }
}

void RowShrinker::Add(const uint8_t* row)
{
    if (row_ >= from_.height) {
        return;
    }
    const int target = static_cast<int>(static_cast<int64_t>(row_) * result_.size.height / from_.height);
    if (target != target_) {
        Flush();
        target_ = target;
    }
    const auto channels = static_cast<size_t>(channels_);
    for (size_t x = 0; x < column_.size(); ++x) {
        const auto column = static_cast<size_t>(column_[x]);
        for (size_t c = 0; c < channels; ++c) {
            sums_[column * channels + c] += row[x * channels + c];
        }
        ++counts_[column];
    }
    ++row_;
}

void RowShrinker::Flush()
{
    const auto channels = static_cast<size_t>(channels_);
    uint8_t* out = result_.bytes.data() + static_cast<size_t>(target_) * counts_.size() * channels;
    for (size_t column = 0; column < counts_.size(); ++column) {
        const uint64_t count = counts_[column];
        for (size_t c = 0; c < channels; ++c) {
            uint64_t& sum = sums_[column * channels + c];
            if (count != 0) {
                out[column * channels + c] = static_cast<uint8_t>((sum + count / 2) / count);
            }
            sum = 0;
        }
        counts_[column] = 0;
    }
}

Pixels RowShrinker::Take()
{
    Flush();
    return std::move(result_);
}

} // namespace tamberlin::thumbnails
