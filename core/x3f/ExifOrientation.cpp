#include "core/x3f/ExifOrientation.h"

#include <cstring>

namespace tamberlin {

namespace {

constexpr uint8_t kStartOfScan = 0xDA;
constexpr uint8_t kEndOfImage = 0xD9;
constexpr uint8_t kApp1 = 0xE1;
constexpr uint16_t kOrientationTag = 0x0112;
constexpr uint16_t kShortType = 3;
constexpr size_t kIfdEntrySize = 12;

// TIFF data in either byte order, read within its bounds.
class Tiff {
public:
    explicit Tiff(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    bool ReadOrder()
    {
        if (bytes_.size() < 8 ||
            (std::memcmp(bytes_.data(), "II", 2) != 0 && std::memcmp(bytes_.data(), "MM", 2) != 0)) {
            return false;
        }
        bigEndian_ = bytes_[0] == 'M';
        return U16(2) == 42;
    }
    bool Holds(uint64_t at, uint64_t count) const { return at <= bytes_.size() && count <= bytes_.size() - at; }
    uint16_t U16(size_t at) const
    {
        return bigEndian_ ? static_cast<uint16_t>(bytes_[at] << 8 | bytes_[at + 1])
                          : static_cast<uint16_t>(bytes_[at] | bytes_[at + 1] << 8);
    }
    uint32_t U32(size_t at) const
    {
        const uint32_t high = U16(at);
        const uint32_t low = U16(at + 2);
        return bigEndian_ ? high << 16 | low : low << 16 | high;
    }

private:
    std::span<const uint8_t> bytes_;
    bool bigEndian_ = false;
};

std::optional<int> OrientationInTiff(std::span<const uint8_t> bytes)
{
    Tiff tiff(bytes);
    if (!tiff.ReadOrder()) {
        return std::nullopt;
    }
    const uint64_t directory = tiff.U32(4);
    if (!tiff.Holds(directory, 2)) {
        return std::nullopt;
    }
    const uint16_t count = tiff.U16(static_cast<size_t>(directory));
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t entry = directory + 2 + i * kIfdEntrySize;
        if (!tiff.Holds(entry, kIfdEntrySize)) {
            return std::nullopt;
        }
        const auto at = static_cast<size_t>(entry);
        if (tiff.U16(at) == kOrientationTag) {
            const uint16_t value = tiff.U16(at + 8);
            if (tiff.U16(at + 2) != kShortType || tiff.U32(at + 4) < 1 || value < 1 || value > 8) {
                return std::nullopt;
            }
            return value;
        }
    }
    return std::nullopt;
}

bool IsExif(std::span<const uint8_t> body) { return body.size() >= 6 && std::memcmp(body.data(), "Exif\0\0", 6) == 0; }

} // namespace

std::optional<int> ExifOrientationOfSegment(std::span<const uint8_t> body)
{
    return IsExif(body) ? OrientationInTiff(body.subspan(6)) : std::nullopt;
}

std::optional<int> ExifOrientation(std::span<const uint8_t> jpeg)
{
    if (jpeg.size() < 2 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) {
        return std::nullopt;
    }
    // Segment by segment up to the image data; each step moves on by at
    // least the marker.
    size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
        const uint8_t marker = jpeg[at + 1];
        if (marker == 0xFF) {
            ++at; // fill before a marker
            continue;
        }
        if (marker == kStartOfScan || marker == kEndOfImage) {
            break;
        }
        const size_t length = static_cast<size_t>(jpeg[at + 2] << 8 | jpeg[at + 3]);
        if (length < 2 || length > jpeg.size() - at - 2) {
            break;
        }
        const std::span<const uint8_t> body = jpeg.subspan(at + 4, length - 2);
        if (marker == kApp1 && IsExif(body)) {
            return OrientationInTiff(body.subspan(6));
        }
        at += 2 + length;
    }
    return std::nullopt;
}

} // namespace tamberlin
