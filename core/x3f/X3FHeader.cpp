#include "core/x3f/X3FHeader.h"

#include <cstring>

#include "core/LittleEndian.h"

namespace tamberlin {

namespace {

constexpr uint32_t Version(uint32_t major, uint32_t minor) { return major << 16 | minor; }

// Where the width stands: the height and the rotation follow it.
uint64_t ColumnsAt(uint32_t version) { return version >> 16 >= 4 ? 40 : 28; }

bool PossibleImage(uint32_t columns, uint32_t rows, uint32_t rotation)
{
    return columns >= 1 && columns <= 65535 && rows >= 1 && rows <= 65535 &&
           (rotation == 0 || rotation == 90 || rotation == 180 || rotation == 270);
}

} // namespace

bool IsKnownVersion(uint32_t version)
{
    const uint32_t major = version >> 16;
    return (major == 2 && version <= Version(2, 3)) || major == 3 || major == 4;
}

uint64_t FieldsEndOf(uint32_t version) { return ColumnsAt(version) + 12; }

uint64_t HeaderLengthOf(uint32_t version)
{
    if (!IsKnownVersion(version)) {
        return 0;
    }
    switch (version >> 16) {
    case 4:
        return 0x300;
    case 3:
        return 104 + 64 + 64 * 4;
    default:
        break;
    }
    if (version == Version(2, 0)) {
        return 40;
    }
    return (version == Version(2, 3) ? 104 : 72) + 32 + 32 * 4;
}

std::string VersionText(uint32_t version)
{
    return std::to_string(version >> 16) + "." + std::to_string(version & 0xFFFF);
}

HeaderReading ReadHeader(std::span<const uint8_t> bytes)
{
    HeaderReading reading;
    if (bytes.size() < 8 || std::memcmp(bytes.data(), "FOVb", 4) != 0) {
        reading.fault = HeaderFault::NotAHeader;
        return reading;
    }
    reading.version = U32LE(bytes.data() + 4);
    if (!IsKnownVersion(reading.version)) {
        reading.fault = HeaderFault::UnknownVersion;
        return reading;
    }
    const uint64_t at = ColumnsAt(reading.version);
    if (bytes.size() < at + 12) {
        reading.fault = HeaderFault::ImpossibleFields;
        return reading;
    }
    HeaderFields fields;
    fields.version = reading.version;
    fields.columns = U32LE(bytes.data() + at);
    fields.rows = U32LE(bytes.data() + at + 4);
    fields.rotation = U32LE(bytes.data() + at + 8);
    if (!PossibleImage(fields.columns, fields.rows, fields.rotation)) {
        reading.fault = HeaderFault::ImpossibleFields;
        return reading;
    }
    reading.fields = fields;
    return reading;
}

} // namespace tamberlin
