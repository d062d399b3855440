#include "operations/rescue/RescueJoin.h"

#include <algorithm>

#include "core/Sectors.h"

namespace tamberlin::rescue {

namespace {

constexpr uint64_t kLargestCluster = uint64_t{1} << 20;
// Cameras write a file in one piece where the card has room; a file in
// more pieces than this is not joined.
constexpr size_t kMostPieces = 4096;

// How other starts hold clusters, and whether deleted files count: the
// ways tried, surest first.
struct Variant {
    bool startsToTheirEnd;
    bool deletedCount;
};
constexpr Variant kVariants[] = {{true, true}, {true, false}, {false, true}, {false, false}};

std::vector<ByteRange> Merged(std::vector<ByteRange> ranges)
{
    std::sort(ranges.begin(), ranges.end(), [](const ByteRange& a, const ByteRange& b) { return a.first < b.first; });
    std::vector<ByteRange> merged;
    for (const ByteRange& range : ranges) {
        if (range.end <= range.first) {
            continue;
        }
        if (!merged.empty() && range.first <= merged.back().end) {
            merged.back().end = std::max(merged.back().end, range.end);
        } else {
            merged.push_back(range);
        }
    }
    return merged;
}

bool AnyOverlaps(const std::vector<ByteRange>& sorted, const ByteRange& range)
{
    const auto after = std::lower_bound(sorted.begin(), sorted.end(), range.end,
                                        [](const ByteRange& r, uint64_t at) { return r.first < at; });
    return after != sorted.begin() && std::prev(after)->end > range.first;
}

// The geometry of one try: clusters of size from origin.
struct Grid {
    uint64_t origin, size, cardSize;
    uint64_t Down(uint64_t at) const { return at < origin ? at : origin + RoundDown(at - origin, size); }
    uint64_t Up(uint64_t at) const
    {
        return at < origin ? at : std::min(cardSize, origin + RoundUp(at - origin, size));
    }
    ByteRange Rounded(const ByteRange& r) const { return {Down(r.first), Up(r.end)}; }
};

class Joiner {
public:
    Joiner(const JoinInput& input, const FitCheck& check) : in_(input), check_(check)
    {
        out_.fits.assign(in_.directories.size(), 0);
        out_.tried.assign(in_.directories.size(), false);
        out_.ambiguous.assign(in_.starts.size(), false);
        startJoined_.assign(in_.starts.size(), false);
        directoryJoined_.assign(in_.directories.size(), false);
    }

    JoinOutcome Run()
    {
        while (JoinOne()) {
        }
        for (size_t d = 0; d < directoryJoined_.size(); ++d) {
            if (directoryJoined_[d]) {
                out_.fits[d] = 1;
            }
        }
        return std::move(out_);
    }

private:
    struct Fit {
        size_t start;
        std::vector<ByteRange> pieces;
    };

    // One pass over every directory not joined yet; true when one joined.
    bool JoinOne()
    {
        std::fill(out_.ambiguous.begin(), out_.ambiguous.end(), false);
        for (size_t d = 0; d < in_.directories.size(); ++d) {
            if (!directoryJoined_[d] && TryDirectory(d)) {
                return true;
            }
        }
        return false;
    }

    // The surest way that gives any fit decides.
    bool TryDirectory(size_t d)
    {
        for (const Variant& variant : kVariants) {
            for (const uint64_t cluster : in_.clusters) {
                const Grid grid{in_.origin, cluster, in_.cardSize};
                std::vector<Fit> fits = Fits(d, grid, variant);
                out_.fits[d] = fits.size();
                if (fits.size() > 1) {
                    for (const Fit& fit : fits) {
                        out_.ambiguous[fit.start] = true;
                    }
                }
                if (fits.size() == 1) {
                    Take(d, std::move(fits.front()), grid, variant);
                    return true;
                }
                if (!fits.empty()) {
                    return false;
                }
            }
        }
        return false;
    }

    std::vector<Fit> Fits(size_t d, const Grid& grid, const Variant& variant)
    {
        const JoinDirectory& directory = in_.directories[d];
        std::vector<Fit> fits;
        for (size_t s = 0; s < in_.starts.size(); ++s) {
            const JoinStart& start = in_.starts[s];
            if (startJoined_[s] || start.first >= directory.position || start.first < grid.origin ||
                (start.first - grid.origin) % grid.size != 0) {
                continue;
            }
            out_.tried[d] = true;
            std::optional<std::vector<ByteRange>> pieces =
                start.chain ? Chained(*start.chain, directory.fileLength)
                            : Walk(start.first, directory.fileLength, grid, Blocked(s, d, grid, variant));
            if (pieces && !pieces->empty() && pieces->back().end == directory.end &&
                pieces->back().first <= directory.position && check_(d, *pieces)) {
                fits.push_back({s, std::move(*pieces)});
            }
        }
        return fits;
    }

    // The clusters start s may not take.
    std::vector<ByteRange> Blocked(size_t s, size_t d, const Grid& grid, const Variant& variant) const
    {
        std::vector<ByteRange> blocked = in_.owners.live;
        std::vector<ByteRange> taken;
        for (const ByteRange& range : in_.found) {
            taken.push_back(grid.Rounded(range));
        }
        for (const Joined& joined : out_.joined) {
            for (const ByteRange& piece : joined.pieces) {
                taken.push_back(grid.Rounded(piece));
            }
        }
        taken = Merged(std::move(taken));
        blocked.insert(blocked.end(), taken.begin(), taken.end());
        if (variant.deletedCount) {
            for (const ByteRange& range : in_.deleted) {
                if (!AnyOverlaps(taken, grid.Rounded(range))) {
                    blocked.push_back(grid.Rounded(range));
                }
            }
        }
        // The cluster that holds another directory is its own photo's last.
        for (size_t other = 0; other < in_.directories.size(); ++other) {
            if (other != d && !directoryJoined_[other]) {
                blocked.push_back(DirectoryHolds(other, grid));
            }
        }
        for (size_t other = 0; other < in_.starts.size(); ++other) {
            if (other != s && !startJoined_[other]) {
                blocked.push_back(StartHolds(other, d, grid, variant));
            }
        }
        return Merged(std::move(blocked));
    }

    ByteRange DirectoryHolds(size_t d, const Grid& grid) const
    {
        return {grid.Down(in_.directories[d].position), grid.Up(in_.directories[d].end)};
    }

    // What start s holds while the directory d is joined: its first cluster,
    // or every cluster up to where the scan ended it, but not past the
    // cluster of another directory.
    ByteRange StartHolds(size_t s, size_t d, const Grid& grid, const Variant& variant) const
    {
        const JoinStart& start = in_.starts[s];
        const uint64_t firstEnd = grid.Up(start.first + 1);
        uint64_t end = variant.startsToTheirEnd ? std::max(firstEnd, grid.Up(start.end)) : firstEnd;
        for (size_t other = 0; other < in_.directories.size(); ++other) {
            const ByteRange held = DirectoryHolds(other, grid);
            if (other != d && !directoryJoined_[other] && held.first >= firstEnd && held.first < end) {
                end = held.first;
            }
        }
        return {start.first, end};
    }

    // The pieces a file of length bytes from first on takes, out of the
    // clusters not blocked, in card order.
    std::optional<std::vector<ByteRange>> Walk(uint64_t first, uint64_t length, const Grid& grid,
                                               const std::vector<ByteRange>& blocked) const
    {
        std::vector<ByteRange> pieces;
        uint64_t at = first;
        uint64_t left = length;
        auto next = blocked.begin();
        while (left != 0) {
            while (next != blocked.end() && next->end <= at) {
                ++next;
            }
            const ByteRange block = next != blocked.end() ? *next : ByteRange{in_.cardSize, in_.cardSize};
            if (block.first <= at) {
                if (pieces.empty() || block.end >= in_.cardSize) {
                    return std::nullopt;
                }
                at = grid.Up(block.end);
                continue;
            }
            const uint64_t take = std::min(std::min(block.first, in_.cardSize) - at, left);
            if (take == 0 || pieces.size() == kMostPieces) {
                return std::nullopt;
            }
            if (!pieces.empty() && pieces.back().end == at) {
                pieces.back().end += take;
            } else {
                pieces.push_back({at, at + take});
            }
            left -= take;
            at += take;
        }
        return pieces;
    }

    // A live file's chain, cut at its length.
    static std::optional<std::vector<ByteRange>> Chained(const std::vector<ByteRange>& chain, uint64_t length)
    {
        std::vector<ByteRange> pieces;
        uint64_t left = length;
        for (const ByteRange& run : chain) {
            if (left == 0) {
                break;
            }
            const uint64_t take = std::min(run.Size(), left);
            pieces.push_back({run.first, run.first + take});
            left -= take;
        }
        if (left != 0) {
            return std::nullopt;
        }
        return pieces;
    }

    void Take(size_t d, Fit fit, const Grid& grid, const Variant& variant)
    {
        Joined joined{d, fit.start, std::move(fit.pieces), 0};
        joined.unsureClusters = UnsureClusters(joined, grid, variant);
        startJoined_[fit.start] = true;
        directoryJoined_[d] = true;
        out_.joined.push_back(std::move(joined));
    }

    // The clusters taken whose owner is not known: all but the first where
    // the table was not read, else those where it could not be read, and
    // those that another start may run into, when starts held only their
    // first cluster.
    uint64_t UnsureClusters(const Joined& joined, const Grid& grid, const Variant& variant) const
    {
        std::vector<ByteRange> doubtful = in_.owners.unknown;
        if (!variant.startsToTheirEnd) {
            for (size_t s = 0; s < in_.starts.size(); ++s) {
                if (s != joined.start && !startJoined_[s]) {
                    doubtful.push_back(StartHolds(s, joined.directory, grid, {true, false}));
                }
            }
        }
        doubtful = Merged(std::move(doubtful));
        uint64_t unsure = 0;
        const uint64_t first = in_.starts[joined.start].first;
        for (const ByteRange& piece : joined.pieces) {
            for (uint64_t at = grid.Down(piece.first); at < piece.end; at = grid.Up(at + 1)) {
                const ByteRange cluster{at, grid.Up(at + 1)};
                if (at != grid.Down(first) && (!in_.owners.tableRead || AnyOverlaps(doubtful, cluster))) {
                    ++unsure;
                }
            }
        }
        return unsure;
    }

    const JoinInput& in_;
    const FitCheck& check_;
    JoinOutcome out_;
    std::vector<bool> startJoined_, directoryJoined_;
};

} // namespace

JoinOutcome JoinPieces(const JoinInput& input, const FitCheck& check)
{
    if (input.clusters.empty() || input.directories.empty()) {
        JoinOutcome none;
        none.fits.assign(input.directories.size(), 0);
        none.tried.assign(input.directories.size(), false);
        none.ambiguous.assign(input.starts.size(), false);
        return none;
    }
    return Joiner(input, check).Run();
}

std::vector<uint64_t> InferClusters(const std::vector<uint64_t>& starts, uint64_t& origin)
{
    uint64_t differ = 0;
    for (const uint64_t at : starts) {
        differ |= at ^ starts.front();
    }
    uint64_t cluster = kLargestCluster;
    while (cluster > kSectorSize && (differ & (cluster - 1)) != 0) {
        cluster /= 2;
    }
    std::vector<uint64_t> clusters;
    for (; cluster >= kSectorSize; cluster /= 2) {
        clusters.push_back(cluster);
    }
    origin = starts.empty() ? 0 : starts.front() % clusters.front();
    return clusters;
}

} // namespace tamberlin::rescue
