// The sector, the grid that cards, disks and the files cameras write keep
// to, and positions rounded to a grid of any unit. The values come from
// cards and are hostile: the arithmetic is 64-bit and rounds without
// adding to the value first, so a value near the top does not wrap.
#pragma once

#include <cstdint>

namespace tamberlin {

// The smallest sector a card or disk has, and the one taken for a device
// or file that tells none: FAT and exFAT lay their fields, folders and
// boot sector on it, and cameras start every file on it.
inline constexpr uint32_t kSectorSize = 512;

// Whether a sector size that a device tells can be taken: a power of two,
// and no smaller than kSectorSize.
constexpr bool IsSectorSize(uint64_t size) { return size >= kSectorSize && (size & (size - 1)) == 0; }

// How many units it takes to hold value. unit is not 0.
constexpr uint64_t DivideRoundingUp(uint64_t value, uint64_t unit)
{
    return value / unit + (value % unit != 0 ? 1 : 0);
}

// value rounded to a multiple of unit, down or up. unit is not 0; RoundUp
// wraps only where that multiple lies past 2^64.
constexpr uint64_t RoundDown(uint64_t value, uint64_t unit) { return value - value % unit; }
constexpr uint64_t RoundUp(uint64_t value, uint64_t unit) { return DivideRoundingUp(value, unit) * unit; }

} // namespace tamberlin
