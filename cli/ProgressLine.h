// A progress line on standard error, on a terminal only: rewritten in place
// a few times a second while long work goes on, and cleared before the next
// line of output, so that a pipe or a file gets nothing of it.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace tamberlin::cli {

class ProgressLine {
public:
    // shown: whether standard error is a terminal to draw on.
    explicit ProgressLine(bool shown) : shown_(shown) {}
    ~ProgressLine() { Clear(); }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    bool Shown() const { return shown_; }
    // Whether a line is to be drawn now: the first one, the last one (done),
    // and a few a second between; never where it is not shown.
    bool Due(bool done);
    void Show(const std::string& line);
    // Removes the line, before other output or at the end.
    void Clear();
    // Starts the clock over, for work that begins anew (a restore's second
    // phase): the rate and the time left are the new work's.
    void Restart() { started_ = false; }

    // ", 250 MB/s, 0:07 left": how fast done bytes of total went since the
    // first line, and how long the rest will take at that pace.
    std::string Pace(uint64_t done, uint64_t total) const;

private:
    using Clock = std::chrono::steady_clock;
    bool shown_;
    bool started_ = false;
    bool drawn_ = false;
    size_t width_ = 0; // of the line on the screen; 0 when none is
    Clock::time_point start_, lastDrawn_;
};

} // namespace tamberlin::cli
