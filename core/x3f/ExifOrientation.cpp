#include "core/x3f/ExifOrientation.h"

#include "core/x3f/Exif.h"

namespace tamberlin {

namespace {

constexpr uint16_t kOrientationTag = 0x0112;
constexpr uint16_t kShortType = 3;

// The orientation the first Orientation entry gives, if it is a SHORT
// of a value Exif defines.
std::optional<int> OrientationOf(const std::function<void(const std::function<bool(const ExifEntry&)>&)>& walk)
{
    std::optional<int> orientation;
    walk([&](const ExifEntry& entry) {
        if (entry.Tag() != kOrientationTag) {
            return true;
        }
        const std::optional<uint32_t> value = entry.Number();
        if (entry.Type() == kShortType && value && *value >= 1 && *value <= 8) {
            orientation = static_cast<int>(*value);
        }
        return false;
    });
    return orientation;
}

} // namespace

std::optional<int> ExifOrientationOfSegment(std::span<const uint8_t> body)
{
    return OrientationOf([&](const auto& seen) { ForEachExifEntryOfSegment(body, seen); });
}

std::optional<int> ExifOrientation(std::span<const uint8_t> jpeg)
{
    return OrientationOf([&](const auto& seen) { ForEachExifEntry(jpeg, seen); });
}

} // namespace tamberlin
