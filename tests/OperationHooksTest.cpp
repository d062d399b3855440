#include <random>

#include <gtest/gtest.h>

#include "core/job/OperationHooks.h"
#include "support/RecordingHooks.h"

namespace tamberlin::test {
namespace {

TEST(ProgressMeter, PassesOnlyChangesAndAlwaysTheFirstReportOfARun)
{
    RecordingHooks hooks;
    HooksProgress bar(hooks);
    {
        ProgressMeter meter(bar);
        for (uint64_t done = 0; done < 1000; ++done) {
            meter.Report(done, 1000);
        }
    }
    ASSERT_EQ(hooks.progress.size(), 100u);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(hooks.progress[static_cast<size_t>(i)], i);
    }
    // A new run starts the bar again, whatever the last run left on it.
    ProgressMeter next(bar);
    next.Report(990, 1000);
    next.Report(991, 1000);
    EXPECT_EQ(hooks.progress.size(), 101u);
    EXPECT_EQ(hooks.progress.back(), 99);
}

TEST(ProgressMeter, NextChangeIsWhereTheBarMovesOn)
{
    std::mt19937_64 random(11);
    for (int i = 0; i < 20000; ++i) {
        const uint64_t total = random() % (i % 2 ? 1000 : (uint64_t{1} << 32)) + 1;
        const uint64_t step = i % 3 == 0 ? 4 : 1;
        const uint64_t done = random() % total / step * step;
        const uint64_t next = ProgressMeter::NextChange(done, total, step);
        ASSERT_GT(next, done);
        ASSERT_LE(next, total);
        ASSERT_TRUE(next == total || next % step == 0);
        // No group before it changes the bar; it does, unless it is the end.
        const uint64_t lastBefore = (next - 1) / step * step;
        if (lastBefore >= done) {
            ASSERT_EQ(ProgressMeter::Percent(lastBefore, total), ProgressMeter::Percent(done, total))
                << done << " " << total << " " << next;
        }
        if (next < total) {
            ASSERT_GT(ProgressMeter::Percent(next, total), ProgressMeter::Percent(done, total));
        }
    }
}

} // namespace
} // namespace tamberlin::test
