#include "core/card/AllocationTable.h"

#include <algorithm>

#include "core/Sectors.h"

namespace tamberlin {

namespace {

// More runs or jumps than this is no camera card's table: a forged one, or
// noise, given up rather than let memory grow with it. 12 or 16 bytes each.
constexpr size_t kMostRuns = size_t{1} << 18;
constexpr uint64_t kMask32 = 0x0FFFFFFF;

void Extend(std::vector<ClusterRun>& runs, uint64_t first, uint64_t end)
{
    if (!runs.empty() && runs.back().end == first) {
        runs.back().end = end;
    } else {
        runs.push_back({first, end});
    }
}

// runs, sorted, without the clusters of the sorted holes.
std::vector<ClusterRun> Without(const std::vector<ClusterRun>& runs, const std::vector<ClusterRun>& holes)
{
    std::vector<ClusterRun> out;
    auto hole = holes.begin();
    for (const ClusterRun& run : runs) {
        uint64_t at = run.first;
        while (hole != holes.end() && hole->end <= at) {
            ++hole;
        }
        for (auto h = hole; h != holes.end() && h->first < run.end; ++h) {
            if (h->first > at) {
                out.push_back({at, h->first});
            }
            at = std::max(at, h->end);
        }
        if (at < run.end) {
            out.push_back({at, run.end});
        }
    }
    return out;
}

} // namespace

AllocationTable::AllocationTable(unsigned bits, uint64_t clusters, bool bitmapDecides)
    : bits_(bits), clusters_(clusters), bitmapDecides_(bitmapDecides)
{
}

void AllocationTable::Sector(const uint8_t* bytes, uint64_t offset, bool readable)
{
    if (givenUp_) {
        return;
    }
    const uint64_t end = clusters_ + 2;
    if (bits_ == 12) {
        // Two entries in three bytes, across the sectors' ends.
        const uint64_t firstByte = offset - carry_.size();
        carry_.insert(carry_.end(), bytes, bytes + kSectorSize);
        size_t at = 0;
        for (; at + 3 <= carry_.size() && read_ < end; at += 3) {
            const uint64_t pair = (firstByte + at) / 3 * 2;
            if (pair != read_ || !readable) {
                Unread(read_, std::min(end, pair + 2));
                continue;
            }
            Entry(pair, carry_[at] | uint64_t{carry_[at + 1] & 0x0Fu} << 8);
            Entry(pair + 1, carry_[at + 1] >> 4 | uint64_t{carry_[at + 2]} << 4);
        }
        carry_.erase(carry_.begin(), carry_.begin() + static_cast<std::ptrdiff_t>(at));
        return;
    }
    const uint64_t width = bits_ / 8;
    const uint64_t first = offset / width;
    if (first != read_ || !readable) {
        Unread(read_, std::min(end, first + kSectorSize / width));
        return;
    }
    for (uint64_t i = 0; i < kSectorSize / width && read_ < end; ++i) {
        const uint8_t* e = bytes + i * width;
        uint64_t value = e[0] | uint64_t{e[1]} << 8;
        if (width == 4) {
            value = (value | uint64_t{e[2]} << 16 | uint64_t{e[3]} << 24) & kMask32;
        }
        Entry(first + i, value);
    }
}

void AllocationTable::Entry(uint64_t cluster, uint64_t value)
{
    read_ = cluster + 1;
    if (cluster < 2 || givenUp_) {
        return;
    }
    if (value == 0) {
        Extend(free_, cluster, cluster + 1);
    } else if (value != cluster + 1) {
        jumps_.push_back({cluster, value});
    }
    if (free_.size() > kMostRuns || jumps_.size() > kMostRuns) {
        givenUp_ = true;
        // Assigning {} would keep their memory.
        std::vector<ClusterRun>().swap(free_);
        std::vector<std::pair<uint64_t, uint64_t>>().swap(jumps_);
    }
}

void AllocationTable::Unread(uint64_t from, uint64_t to)
{
    if (to > from) {
        Extend(unknown_, std::max<uint64_t>(from, 2), std::max<uint64_t>(to, 2));
        read_ = to;
    }
    givenUp_ = givenUp_ || unknown_.size() > kMostRuns;
}

void AllocationTable::BitmapBytes(const uint8_t* bytes, uint64_t offset, size_t count, bool readable)
{
    bitmap_ = true;
    const uint64_t end = clusters_ + 2;
    for (size_t i = 0; i < count && !givenUp_; ++i) {
        const uint64_t first = 2 + (offset + i) * 8;
        if (first >= end) {
            break;
        }
        const uint64_t last = std::min(end, first + 8);
        if (!readable) {
            Extend(bitmapUnknown_, first, last);
        } else {
            for (uint64_t cluster = first; cluster < last; ++cluster) {
                if ((bytes[i] >> (cluster - first)) & 1) {
                    Extend(bitmapUsed_, cluster, cluster + 1);
                }
            }
        }
        bitmapRead_ = last;
        givenUp_ = bitmapUsed_.size() > kMostRuns || bitmapUnknown_.size() > kMostRuns;
    }
}

bool AllocationTable::Complete() const
{
    if (givenUp_ || !unknown_.empty() || read_ < clusters_ + 2 || (bitmapDecides_ && !bitmap_)) {
        return false;
    }
    return !bitmap_ || (bitmapUnknown_.empty() && bitmapRead_ >= clusters_ + 2);
}

bool AllocationTable::IsEnd(uint64_t value) const
{
    switch (bits_) {
    case 12:
        return value >= 0xFF8;
    case 16:
        return value >= 0xFFF8;
    default:
        return value >= 0x0FFFFFF8;
    }
}

std::optional<uint64_t> AllocationTable::Next(uint64_t cluster) const
{
    if (givenUp_ || cluster < 2 || cluster >= read_ || cluster >= clusters_ + 2) {
        return std::nullopt;
    }
    const auto in = [cluster](const std::vector<ClusterRun>& runs) {
        const auto after = std::upper_bound(runs.begin(), runs.end(), cluster,
                                            [](uint64_t c, const ClusterRun& run) { return c < run.first; });
        return after != runs.begin() && std::prev(after)->end > cluster;
    };
    if (in(unknown_)) {
        return std::nullopt;
    }
    if (in(free_)) {
        return 0;
    }
    const auto jump = std::lower_bound(jumps_.begin(), jumps_.end(), std::pair<uint64_t, uint64_t>{cluster, 0});
    if (jump != jumps_.end() && jump->first == cluster) {
        return jump->second;
    }
    return cluster + 1;
}

std::optional<std::vector<ClusterRun>> AllocationTable::Chain(uint64_t first, uint64_t most) const
{
    std::vector<ClusterRun> runs;
    uint64_t cluster = first;
    for (uint64_t steps = 0; steps < std::min(most, clusters_); ++steps) {
        if (cluster < 2 || cluster >= clusters_ + 2) {
            return std::nullopt;
        }
        Extend(runs, cluster, cluster + 1);
        const std::optional<uint64_t> next = Next(cluster);
        if (!next || *next == 0) {
            return std::nullopt;
        }
        if (IsEnd(*next)) {
            return runs;
        }
        cluster = *next;
    }
    return std::nullopt;
}

std::vector<ClusterRun> AllocationTable::InUse() const
{
    if (givenUp_ || (bitmapDecides_ && !bitmap_)) {
        return {};
    }
    if (bitmap_) {
        return bitmapUsed_;
    }
    const uint64_t end = std::min(read_, clusters_ + 2);
    if (end <= 2) {
        return {};
    }
    std::vector<ClusterRun> holes = free_;
    holes.insert(holes.end(), unknown_.begin(), unknown_.end());
    std::sort(holes.begin(), holes.end(), [](const ClusterRun& a, const ClusterRun& b) { return a.first < b.first; });
    return Without({{2, end}}, holes);
}

std::vector<ClusterRun> AllocationTable::Unknown() const
{
    const uint64_t end = clusters_ + 2;
    if (givenUp_ || (bitmapDecides_ && !bitmap_)) {
        return {{2, end}};
    }
    std::vector<ClusterRun> unknown = bitmap_ ? bitmapUnknown_ : unknown_;
    const uint64_t read = bitmap_ ? bitmapRead_ : read_;
    if (read < end) {
        Extend(unknown, std::max<uint64_t>(read, 2), end);
    }
    return unknown;
}

} // namespace tamberlin
