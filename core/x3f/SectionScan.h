// The search for section identifiers ("SEC" and a kind letter) on the 4-byte
// grid, which restore and the card rescue share: identifiers are rare, so
// the search looks closer only at a block of 32 groups that may hold one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/x3f/X3FLayout.h"

namespace tamberlin {

namespace section_scan {

inline constexpr size_t kBlock = 128;
inline constexpr size_t kGroupsPerBlock = kBlock / 4;

inline uint32_t WordOf(const uint8_t (&bytes)[4])
{
    uint32_t word = 0;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// Whether any of the block's 32 groups begins with "SEC". A plain loop over
// the words, without a branch, which GCC and Clang turn into vector compares
// at -O2 and -O3 (32 groups and not 16: GCC unrolls a loop of 16 completely
// at -O3 and then leaves it scalar; all ones and not 1 for a match: with 1,
// GCC masks and blends every lane). The mask and "SEC" are laid out from
// bytes, so the order of bytes in the host's words does not matter.
inline bool BlockMayHoldIdentifier(const uint8_t* block, uint32_t mask, uint32_t sec)
{
    uint32_t hits = 0;
    for (size_t group = 0; group < kGroupsPerBlock; ++group) {
        uint32_t word = 0;
        std::memcpy(&word, block + 4 * group, sizeof word);
        hits |= (word & mask) == sec ? 0xFFFFFFFFu : 0u; // a whole lane, as a vector compare gives
    }
    return hits != 0;
}

} // namespace section_scan

// Calls found(offset, kind) for every group of data that begins with "SEC",
// in order, where data is read at base (a multiple of 4) and offset is
// base plus the group's place in data. A last group of fewer than 4 bytes is
// never one.
template <typename Found> void ForEachIdentifier(const uint8_t* data, size_t length, uint64_t base, Found&& found)
{
    using namespace section_scan;
    const uint32_t mask = WordOf({0xFF, 0xFF, 0xFF, 0x00});
    const uint32_t sec = WordOf({'S', 'E', 'C', 0x00});
    size_t at = 0;
    for (; at + kBlock <= length; at += kBlock) {
        if (BlockMayHoldIdentifier(data + at, mask, sec)) {
            for (size_t group = at; group < at + kBlock; group += 4) {
                if (IsSectionIdentifier(data + group)) {
                    found(base + group, static_cast<char>(data[group + 3]));
                }
            }
        }
    }
    for (; at + 4 <= length; at += 4) {
        if (IsSectionIdentifier(data + at)) {
            found(base + at, static_cast<char>(data[at + 3]));
        }
    }
}

} // namespace tamberlin
