#include "operations/rescue/RescueWords.h"

#include <cstdio>
#include <iterator>

namespace tamberlin {

std::string ShortSize(uint64_t bytes)
{
    const char* units[] = {"bytes", "KB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes);
    size_t unit = 0;
    while (value >= 1000 && unit + 1 < std::size(units)) {
        value /= 1000;
        ++unit;
    }
    char text[32];
    if (unit == 0) {
        std::snprintf(text, sizeof text, bytes == 1 ? "%llu byte" : "%llu bytes",
                      static_cast<unsigned long long>(bytes));
    } else {
        std::snprintf(text, sizeof text, value < 10 ? "%.1f %s" : "%.0f %s", value, units[unit]);
    }
    return text;
}

std::string UnreadableInFileText(uint64_t bytes) { return ShortSize(bytes) + " unreadable, zero-filled"; }

std::string UnreadableOnCardText(uint64_t bytes, uint64_t places)
{
    return ShortSize(bytes) + " in " + std::to_string(places) + (places == 1 ? " place" : " places") +
           " could not be read";
}

} // namespace tamberlin
