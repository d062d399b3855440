// Little-endian numbers read from bytes, as X3F files and FAT and exFAT
// file systems store them.
#pragma once

#include <cstdint>

namespace tamberlin {

inline uint16_t U16LE(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] | bytes[1] << 8); }

inline uint32_t U32LE(const uint8_t* bytes)
{
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

inline uint64_t U64LE(const uint8_t* bytes) { return U32LE(bytes) | uint64_t{U32LE(bytes + 4)} << 32; }

} // namespace tamberlin
