// The words of a rescue that the command line and the desktop program
// share, so that a size reads the same in both.
#pragma once

#include <cstdint>
#include <string>

namespace tamberlin {

// "1.2 GB", "512 KB", "300 bytes": sizes as the file manager shows them
// (powers of 1000).
std::string ShortSize(uint64_t bytes);

// Of a file: "4.1 KB unreadable, zero-filled".
std::string UnreadableInFileText(uint64_t bytes);

// Of the card: "4.1 KB in 3 places could not be read".
std::string UnreadableOnCardText(uint64_t bytes, uint64_t places);

} // namespace tamberlin
