#include "core/x3f/ExifCamera.h"

namespace tamberlin {

namespace {

constexpr uint16_t kMakeTag = 0x010F;
constexpr uint16_t kModelTag = 0x0110;

} // namespace

ExifCamera CameraInExif(std::span<const uint8_t> jpeg)
{
    ExifCamera camera;
    ForEachExifEntry(jpeg, [&](const ExifEntry& entry) {
        if (entry.Tag() == kMakeTag && camera.make.empty()) {
            camera.make = entry.Text();
        } else if (entry.Tag() == kModelTag && camera.model.empty()) {
            camera.model = entry.Text();
        }
        return camera.make.empty() || camera.model.empty();
    });
    return camera;
}

} // namespace tamberlin
