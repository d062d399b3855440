// The joiner alone, on the layouts cameras make: clusters of 4 KiB, each
// photo's true clusters known, and a check that passes only the true way
// of joining (as the card's bytes would).
#include <map>

#include <gtest/gtest.h>

#include "operations/rescue/RescueJoin.h"

namespace tamberlin::rescue {
namespace {

constexpr uint64_t kCluster = 4096;
constexpr uint64_t kTail = 1000; // where each photo's directory ends in its last cluster

ByteRange Clusters(uint64_t first, uint64_t end) { return {first * kCluster, end * kCluster}; }

std::vector<ByteRange> Runs(const std::vector<uint64_t>& clusters)
{
    std::vector<ByteRange> runs;
    for (const uint64_t c : clusters) {
        if (!runs.empty() && runs.back().end == c * kCluster) {
            runs.back().end += kCluster;
        } else {
            runs.push_back(Clusters(c, c + 1));
        }
    }
    runs.back().end -= kCluster - kTail;
    return runs;
}

struct Layout {
    const char* name;
    std::vector<std::vector<uint64_t>> photos; // each photo's clusters, in order
    std::vector<uint64_t> found;               // whole files of one cluster
    std::vector<uint64_t> live;                // clusters of live files
    std::vector<uint64_t> deleted;             // clusters a deleted file's entry gives
    bool tableRead;
    std::vector<uint64_t> extraStarts; // old copies of a photo's start
    std::vector<int> expected;         // per photo: 1 joined, 0 not
    std::vector<uint64_t> unsure;      // per photo joined: clusters that may be other files'
};

JoinInput Input(const Layout& layout, std::map<size_t, std::vector<ByteRange>>& truth)
{
    JoinInput input;
    input.cardSize = 64 * kCluster;
    input.clusters = {kCluster};
    for (const uint64_t c : layout.found) {
        input.found.push_back(Clusters(c, c + 1));
    }
    input.owners.tableRead = layout.tableRead;
    for (const uint64_t c : layout.live) {
        input.owners.live.push_back(Clusters(c, c + 1));
    }
    for (const uint64_t c : layout.deleted) {
        input.deleted.push_back(Clusters(c, c + 1));
    }
    for (size_t p = 0; p < layout.photos.size(); ++p) {
        const std::vector<ByteRange> runs = Runs(layout.photos[p]);
        uint64_t length = 0;
        for (const ByteRange& run : runs) {
            length += run.Size();
        }
        input.directories.push_back({runs.back().end - 16, runs.back().end, length});
        truth[p] = runs;
        // The scan ends a start where the next header or whole file lies.
        const uint64_t first = layout.photos[p].front();
        uint64_t end = first + 1;
        while (end < 64 && std::find(layout.found.begin(), layout.found.end(), end) == layout.found.end() &&
               std::none_of(layout.photos.begin(), layout.photos.end(),
                            [&](const std::vector<uint64_t>& other) { return other.front() == end; })) {
            ++end;
        }
        input.starts.push_back({first * kCluster, end * kCluster, std::nullopt});
    }
    for (const uint64_t c : layout.extraStarts) {
        input.starts.push_back({c * kCluster, (c + 1) * kCluster, std::nullopt});
    }
    return input;
}

TEST(RescueJoinTest, TheLayoutsCamerasMakeJoinOnlyTheTrueWay)
{
    const Layout layouts[] = {
        {"around whole photos", {{0, 2, 4}}, {1, 3}, {}, {}, true, {}, {1}, {0}},
        {"a live file in pieces between", {{0, 3, 5}}, {}, {1, 2, 4}, {}, true, {}, {1}, {0}},
        {"a deleted file's remains between", {{0, 2}}, {}, {}, {1}, true, {}, {1}, {0}},
        {"stale deleted entries over reused clusters", {{0, 1, 3}}, {2}, {}, {1, 2}, true, {}, {1}, {0}},
        {"delete and shoot larger, twice", {{2, 3, 7}, {5, 6, 9}}, {1, 4, 8}, {}, {}, true, {}, {1, 1}, {0, 0}},
        {"delete and shoot larger, three times",
         {{2, 3, 8}, {5, 6, 9}, {11, 12, 14}},
         {1, 4, 7, 10, 13},
         {},
         {},
         true,
         {},
         {1, 1, 1},
         {0, 0, 0}},
        {"no file table: joined, but unsure of each cluster but the first",
         {{0, 2, 4}},
         {1, 3},
         {},
         {},
         false,
         {},
         {1},
         {2}},
        {"an old copy of the start: two ways fit, none is taken", {{1, 3}}, {2}, {}, {}, true, {0}, {0}, {}},
        {"old data between its pieces: no way fits", {{0, 3}}, {2}, {}, {}, true, {}, {0}, {}},
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        std::map<size_t, std::vector<ByteRange>> truth;
        const JoinInput input = Input(layout, truth);
        // An old copy of a start holds the same bytes as the start.
        const auto same = [&](const std::vector<ByteRange>& a, const std::vector<ByteRange>& b) {
            if (a.size() != b.size() || a.empty()) {
                return false;
            }
            for (size_t i = 0; i < a.size(); ++i) {
                const bool copy = i == 0 && std::count(layout.extraStarts.begin(), layout.extraStarts.end(),
                                                       a[0].first / kCluster) != 0;
                if ((a[i].first != b[i].first && !copy) || a[i].Size() != b[i].Size()) {
                    return false;
                }
            }
            return true;
        };
        const JoinOutcome outcome = JoinPieces(input, [&](size_t d, const std::vector<ByteRange>& pieces) {
            // The check sees bytes: compare the pieces cluster by cluster.
            const auto byCluster = [](const std::vector<ByteRange>& ranges) {
                std::vector<ByteRange> out;
                for (const ByteRange& r : ranges) {
                    for (uint64_t at = r.first; at < r.end; at = (at / kCluster + 1) * kCluster) {
                        out.push_back({at, std::min(r.end, (at / kCluster + 1) * kCluster)});
                    }
                }
                return out;
            };
            return same(byCluster(pieces), byCluster(truth[d]));
        });
        size_t joinedAt = 0;
        for (size_t p = 0; p < layout.photos.size(); ++p) {
            SCOPED_TRACE(p);
            const auto joined = std::find_if(outcome.joined.begin(), outcome.joined.end(),
                                             [&](const Joined& j) { return j.directory == p; });
            EXPECT_EQ(joined != outcome.joined.end(), layout.expected[p] == 1);
            if (joined != outcome.joined.end()) {
                EXPECT_EQ(joined->start, p);
                EXPECT_EQ(joined->pieces.size(), truth[p].size());
                EXPECT_EQ(joined->unsureClusters, layout.unsure.at(joinedAt++));
            }
        }
        if (!layout.extraStarts.empty()) {
            EXPECT_EQ(outcome.fits[0], 2u);
            EXPECT_TRUE(outcome.ambiguous[0] && outcome.ambiguous[1]);
        }
    }
}

TEST(RescueJoinTest, ALivePhotoInPiecesIsJoinedByItsChainAlone)
{
    JoinInput input;
    input.cardSize = 64 * kCluster;
    input.clusters = {kCluster};
    input.owners.tableRead = true;
    // Its clusters are in use: only its own chain may take them.
    input.owners.live = {Clusters(0, 1), Clusters(5, 6), Clusters(9, 10)};
    const std::vector<ByteRange> chain = {Clusters(0, 1), Clusters(5, 6), Clusters(9, 10)};
    input.starts.push_back({0, kCluster, chain});
    input.directories.push_back({9 * kCluster + kTail - 16, 9 * kCluster + kTail, 2 * kCluster + kTail});
    const JoinOutcome outcome = JoinPieces(input, [](size_t, const std::vector<ByteRange>&) { return true; });
    ASSERT_EQ(outcome.joined.size(), 1u);
    EXPECT_EQ(outcome.joined[0].pieces.size(), 3u);
    EXPECT_EQ(outcome.joined[0].pieces.back().end, 9 * kCluster + kTail);
    EXPECT_EQ(outcome.joined[0].unsureClusters, 0u);
}

} // namespace
} // namespace tamberlin::rescue
