// The parts of the toolkit that decide something of their own: the queue of
// calls from workers, the typed name's extension, the drive of a path.
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/JpegImage.h"
#include "support/TempDir.h"
#include "ui/toolkit/Background.h"
#include "ui/toolkit/FileControls.h"
#include "ui/toolkit/OpenDialog.h"
#include "ui/toolkit/Testing.h"
#include "ui/toolkit/Thumbnails.h"

using namespace tamberlin;
using namespace tamberlin::ui;

TEST(Background, CallsFromAWorkerRunInOrderWithProgressMerged)
{
    // What a restore sends: a caption, many positions, a caption, many
    // positions. Positions may merge, never pass a caption, and the last one
    // of each phase is the one shown.
    std::vector<std::string> seen;
    const int progressKey = 0;
    int positionsRun = 0;
    RunInBackground([&] {
        for (const char* phase : {"Scanning File", "Copying file segments"}) {
            PostToGui([&seen, phase] { seen.push_back(phase); });
            for (int percent = 0; percent < 100; ++percent) {
                PostToGui(
                    [&seen, &positionsRun, percent] {
                        ++positionsRun;
                        seen.push_back(std::to_string(percent));
                    },
                    &progressKey);
            }
        }
    });
    ASSERT_GE(seen.size(), 4u);
    EXPECT_EQ(seen.front(), "Scanning File");
    const auto copying = std::find(seen.begin(), seen.end(), "Copying file segments");
    ASSERT_NE(copying, seen.end());
    EXPECT_EQ(*(copying - 1), "99");
    EXPECT_EQ(seen.back(), "99");
    EXPECT_LT(positionsRun, 200); // merged, at least some
}

TEST(Background, AWorkerWaitsForACallOnTheGuiThread)
{
    std::atomic<bool> onGui = false;
    std::thread::id ran;
    RunInBackground([&] {
        CallOnGui([&] {
            ran = std::this_thread::get_id();
            onGui = OnGuiThread();
        });
    });
    EXPECT_TRUE(onGui);
    EXPECT_EQ(ran, std::this_thread::get_id());
}

TEST(Background, AnExceptionOfTheWorkReachesTheHandler)
{
    EXPECT_THROW(RunInBackground([] { throw std::runtime_error("card removed"); }), std::runtime_error);
}

TEST(OpenDialog, TheTypedNameTakesTheExtensionOfTheOneFileThere)
{
    test::TempDir dir;
    test::WriteFile(dir / "one.x3f", {1});
    if (test::Exists(dir / "ONE.x3f")) {
        GTEST_SKIP() << "the file system ignores case: every spelling names the file as it is";
    }
    test::WriteFile(dir / "two.x3f", {1});
    test::WriteFile(dir / "two.X3f", {1});
    test::WriteFile(dir / "exact.X3F", {1});
    struct Case {
        std::string chosen;
        std::string taken;
    };
    const Case cases[] = {
        {dir / "one.X3F", dir / "one.x3f"},     // the one file of that name
        {dir / "two.X3F", dir / "two.X3F"},     // two candidates: no guess
        {dir / "exact.X3F", dir / "exact.X3F"}, // it exists as chosen
        {dir / "none.X3F", dir / "none.X3F"},   // nothing there: as chosen
        {dir / "one.jpg", dir / "one.jpg"},     // not the default extension
        {dir / "ONE.X3F", dir / "ONE.X3F"},     // only the extension's case is loose
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ResolveExtensionCase(c.chosen, "X3F"), c.taken) << c.chosen;
    }
}

TEST(OpenDialog, ThePatternMatchesInAnyCase)
{
    const auto patterns = AnyCasePatterns("*.X3F");
    EXPECT_EQ(patterns.size(), 4u); // X, 3 and F: two letters, four ways
    EXPECT_NE(std::find(patterns.begin(), patterns.end(), "*.x3F"), patterns.end());
}

TEST(FileControls, APathLiesOnTheDriveWithTheLongestRootThatHoldsIt)
{
    const std::vector<DriveInfo> drives = {{"/", "/"}, {"/media/card", "card"}, {"/media/card2", "card2"}};
    EXPECT_EQ(DriveOf(drives, "/media/card/DCIM"), "/media/card");
    EXPECT_EQ(DriveOf(drives, "/media/card"), "/media/card");
    EXPECT_EQ(DriveOf(drives, "/media/card2/x"), "/media/card2");
    EXPECT_EQ(DriveOf(drives, "/media/cardboard"), "/");
    EXPECT_EQ(DriveOf(drives, "/home"), "/");
}

TEST(Thumbnails, PicturesAreKeptWithinTheBudgetTheNewestFirstAndDroppedWithTheList)
{
    // Each picture 40 by 40: 6,400 bytes; the budget holds three.
    std::atomic<int> reads = 0;
    Thumbnails thumbnails({40, 40}, 3 * 6400, [&](const std::string& path) {
        ++reads;
        return path == "none" ? std::vector<uint8_t>{} : test::MakeJpeg(80, 80, static_cast<uint32_t>(path.size()));
    });
    int ready = 0;
    for (const char* path : {"a", "bb", "ccc", "dddd", "eeeee", "none"}) {
        EXPECT_EQ(thumbnails.Get(path, [&] { ++ready; }).state, Thumbnails::State::Loading);
    }
    ASSERT_TRUE(ui::testing::WaitFor([&] { return ready == 6; }, 10000));
    EXPECT_LE(thumbnails.CachedBytes(), 3u * 6400);
    EXPECT_EQ(thumbnails.Peek("none")->state, Thumbnails::State::None);
    // Asked for again, a kept one is there at once, without reading.
    const int readsBefore = reads;
    const auto kept = thumbnails.Get("eeeee", {});
    const auto alsoKept = thumbnails.Peek("dddd");
    EXPECT_EQ(kept.state, Thumbnails::State::Shown);
    EXPECT_EQ(kept.picture->width, 40);
    EXPECT_TRUE(alsoKept && alsoKept->state == Thumbnails::State::Shown);
    EXPECT_FALSE(thumbnails.Peek("a").has_value()) << "the oldest went first";
    EXPECT_EQ(reads, readsBefore);

    // A reading that ends after the list changed is not kept.
    thumbnails.Get("late", [&] { ADD_FAILURE() << "a dropped reading came back"; });
    thumbnails.Clear();
    EXPECT_EQ(thumbnails.CachedBytes(), 0u);
    ui::testing::WaitFor([] { return false; }, 300);
    EXPECT_FALSE(thumbnails.Peek("late").has_value());
}

TEST(Thumbnails, AReadingThatNeverEndsHoldsNeitherTheWindowNorTheOthers)
{
    std::atomic<bool> release = false;
    {
        Thumbnails thumbnails({40, 40}, 1 << 20, [&](const std::string& path) {
            while (path == "stalled" && !release) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            return test::MakeJpeg(80, 80);
        });
        thumbnails.Get("stalled", {});
        bool shown = false;
        thumbnails.Get("fine", [&] { shown = true; });
        EXPECT_TRUE(ui::testing::WaitFor([&] { return shown; }, 10000));
    } // gone while the stalled reading goes on
    release = true;
    ui::testing::WaitFor([] { return false; }, 100);
}
