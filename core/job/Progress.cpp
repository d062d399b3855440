#include "core/job/Progress.h"

namespace tamberlin {

int ProgressMeter::Percent(uint64_t done, uint64_t total)
{
    // done and total are below 2^33, so done * 100 cannot overflow.
    return total == 0 ? 0 : static_cast<int>(done * 100 / total);
}

uint64_t ProgressMeter::NextChange(uint64_t done, uint64_t total, uint64_t step)
{
    const auto next = static_cast<uint64_t>(Percent(done, total)) + 1;
    // Smallest x with x * 100 / total >= next.
    uint64_t x = (next * total + 99) / 100;
    if (x <= done) {
        x = done + 1;
    }
    x = (x + step - 1) / step * step;
    return x < total ? x : total;
}

void ProgressMeter::Report(uint64_t done, uint64_t total)
{
    const int percent = Percent(done, total);
    if (percent != last_) {
        last_ = percent;
        progress_.Percent(percent);
    }
}

} // namespace tamberlin
