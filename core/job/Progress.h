// How far a long operation has come, as values: the phase it is in and a
// percentage. An operation's pure core reports here; the front-ends put
// the phases in words.
#pragma once

#include <cstdint>

namespace tamberlin {

// A restore's two phases: the input read whole to find its sections, then
// the restored file written.
enum class Phase { Scanning, Copying };

class Progress {
public:
    virtual ~Progress() = default;
    // A phase begins; the percentages that follow are its own.
    virtual void Begin(Phase phase) = 0;
    // A whole percentage, 0 to 100.
    virtual void Percent(int percent) = 0;
};

// Progress that nobody watches.
class NoProgress final : public Progress {
public:
    void Begin(Phase) override {}
    void Percent(int) override {}
};

// Turns "done of total" into the percentage on the bar, and passes it on
// only when it changes: the bar would show the same, and a long copy would
// otherwise report once per byte.
class ProgressMeter {
public:
    explicit ProgressMeter(Progress& progress) : progress_(progress) {}

    static int Percent(uint64_t done, uint64_t total);

    // The smallest amount past done at which the percentage moves on, rounded
    // up to a multiple of step; total when it never does. Work split there
    // shows every percentage that a byte-by-byte loop would show.
    static uint64_t NextChange(uint64_t done, uint64_t total, uint64_t step = 1);

    // The first report of a run always reaches the bar, so that a new run
    // starts from where it is and not from where the last one left it.
    void Report(uint64_t done, uint64_t total);

private:
    Progress& progress_;
    int last_ = -1;
};

} // namespace tamberlin
