// The property section ("SECp"): name and value pairs the camera writes in
// UTF-16, such as CAMMODEL ("SIGMA SD10") and CAMSERIAL. Read only as far
// as the program needs: to tell which camera took a file.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/files/FileAccess.h"

namespace tamberlin {

// The most of a property section that is read: cameras write a few
// kilobytes; a longer one is read as far as this.
inline constexpr uint64_t kLargestPropertyRead = uint64_t{64} << 10;

// The value of the property named name, in UTF-8, from the section's bytes
// (its identifier first); empty when the section does not hold it or is
// not one. Whatever the bytes claim, nothing outside them is read.
std::string PropertyValue(std::span<const uint8_t> section, std::string_view name);

// The camera model a property section's bytes name (CAMMODEL), without
// the spaces a field may be padded with; empty when they name none.
std::string CameraModelIn(std::span<const uint8_t> section);

// The camera model the property section at offset names (at most length
// bytes of it, and never more than kLargestPropertyRead), or empty; read
// from file, whose read position is left anywhere.
std::string CameraModelAt(InputFile& file, uint64_t offset, uint64_t length);

} // namespace tamberlin
