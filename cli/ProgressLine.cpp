#include "cli/ProgressLine.h"

#include <cstdio>

#include "cli/Printing.h"

namespace tamberlin::cli {

bool ProgressLine::Due(bool done)
{
    if (!shown_) {
        return false;
    }
    const Clock::time_point now = Clock::now();
    if (!started_) {
        started_ = true;
        start_ = now;
    } else if (drawn_ && now - lastDrawn_ < std::chrono::milliseconds(250) && !done) {
        return false;
    }
    lastDrawn_ = now;
    drawn_ = true;
    return true;
}

void ProgressLine::Show(const std::string& line)
{
    // Spaces over what a longer line left: a carriage return and padding
    // rewrite a line on every console, also one without escape codes
    // (Windows before 10).
    PrintError("\r" + line + std::string(width_ > line.size() ? width_ - line.size() : 0, ' '));
    width_ = line.size();
}

void ProgressLine::Clear()
{
    if (width_ != 0) {
        PrintError("\r" + std::string(width_, ' ') + "\r");
        width_ = 0;
    }
}

std::string ProgressLine::Pace(uint64_t done, uint64_t total) const
{
    const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
    const double rate = seconds > 0.05 ? static_cast<double>(done) / seconds : 0.0;
    const int left = rate > 0 && total >= done ? static_cast<int>(static_cast<double>(total - done) / rate) : -1;
    char text[64];
    if (left < 0) {
        std::snprintf(text, sizeof text, ", %.0f MB/s, ? left", rate / 1e6);
    } else {
        std::snprintf(text, sizeof text, ", %.0f MB/s, %d:%02d left", rate / 1e6, left / 60, left % 60);
    }
    return text;
}

} // namespace tamberlin::cli
