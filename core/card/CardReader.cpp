#include "core/card/CardReader.h"

#include <algorithm>
#include <cstring>

#include "core/Sectors.h"

namespace tamberlin {

namespace {

// A failed large read is tried again in pieces of this size; only a piece
// that fails is read sector by sector.
constexpr uint64_t kChunk = 64 * 1024;

// Consecutive failing sectors after which the middle of a failing piece is
// taken as unreadable: its far edge is then found from the other end. Each
// failing read of a dying card can take seconds.
constexpr int kFailuresInARow = 8;

} // namespace

CardReader::CardReader(ByteSource& card)
    : card_(card), size_(card.Size()), sector_(IsSectorSize(card.SectorSize()) ? card.SectorSize() : kSectorSize)
{
}

CardReader::~CardReader()
{
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    changed_.notify_all();
    if (reader_.joinable()) {
        reader_.join();
    }
}

bool CardReader::Read(uint64_t at, std::span<uint8_t> dest)
{
    size_t got = 0;
    bool read = false;
    {
        std::lock_guard lock(cardMutex_);
        read = card_.ReadAt(at, dest, got);
    }
    if (read && got == dest.size()) {
        return true;
    }
    // A read that ends early before the card's end is a failure too: the
    // card said it was larger.
    return false;
}

void CardReader::Unreadable(uint64_t at, std::span<uint8_t> dest, std::vector<ByteRange>& unreadable)
{
    if (dest.empty()) {
        return;
    }
    std::memset(dest.data(), 0, dest.size());
    if (!unreadable.empty() && unreadable.back().end == at) {
        unreadable.back().end = at + dest.size();
    } else {
        unreadable.push_back({at, at + dest.size()});
    }
}

void CardReader::ReadChunkBySectors(uint64_t at, std::span<uint8_t> dest, std::vector<ByteRange>& unreadable)
{
    const size_t sector = sector_;
    size_t from = 0;
    int inARow = 0;
    // From the front, until the card reads again or has failed too often...
    for (; from < dest.size() && inARow < kFailuresInARow; from += sector) {
        const std::span<uint8_t> one = dest.subspan(from, std::min(sector, dest.size() - from));
        if (Read(at + from, one)) {
            inARow = 0;
        } else {
            Unreadable(at + from, one, unreadable);
            ++inARow;
        }
    }
    if (from >= dest.size()) {
        return;
    }
    // ...then from the back, up to the first failure there: what lies
    // between is taken as unreadable without trying each sector.
    size_t to = dest.size();
    while (to > from) {
        const size_t begin = to - std::min(sector, to - from);
        // The last sector of the card may be short; every other is whole.
        const size_t length = to - begin;
        if (!Read(at + begin, dest.subspan(begin, length))) {
            break;
        }
        to = begin;
    }
    Unreadable(at + from, dest.subspan(from, to - from), unreadable);
}

void CardReader::ReadAroundFailure(uint64_t at, std::span<uint8_t> dest, std::vector<ByteRange>& unreadable)
{
    for (size_t from = 0; from < dest.size(); from += kChunk) {
        const std::span<uint8_t> chunk = dest.subspan(from, std::min<size_t>(kChunk, dest.size() - from));
        if (!Read(at + from, chunk)) {
            ReadChunkBySectors(at + from, chunk, unreadable);
        }
    }
}

void CardReader::ReadAt(uint64_t at, std::span<uint8_t> dest, std::vector<ByteRange>& unreadable)
{
    if (dest.empty()) {
        return;
    }
    if (!Read(at, dest)) {
        ReadAroundFailure(at, dest, unreadable);
    }
}

bool CardReader::ReadBytes(uint64_t at, std::span<uint8_t> dest)
{
    if (at > size_ || dest.size() > size_ - at) {
        std::fill(dest.begin(), dest.end(), uint8_t{0});
        return false;
    }
    std::vector<ByteRange> unreadable;
    const uint64_t first = RoundDown(at, sector_);
    const uint64_t end = std::min(size_, RoundUp(at + dest.size(), sector_));
    if (first == at && end == at + dest.size()) {
        ReadAt(at, dest, unreadable);
        return unreadable.empty();
    }
    std::vector<uint8_t> sectors(static_cast<size_t>(end - first));
    ReadAt(first, sectors, unreadable);
    std::memcpy(dest.data(), sectors.data() + (at - first), dest.size());
    return unreadable.empty();
}

size_t CardReader::ReadNextAt(uint64_t at, std::span<uint8_t> dest, std::vector<ByteRange>& unreadable)
{
    if (at >= size_) {
        return 0;
    }
    const auto count = static_cast<size_t>(std::min<uint64_t>(dest.size(), size_ - at));
    const std::span<uint8_t> part = dest.first(count);
    if (!Read(at, part)) {
        ReadAroundFailure(at, part, unreadable);
    }
    return count;
}

size_t CardReader::ReadNext(std::span<uint8_t> dest, std::vector<ByteRange>& unreadable)
{
    const size_t count = ReadNextAt(position_, dest, unreadable);
    position_ += count;
    // The next part comes in while this one is scanned.
    if (!AtEnd()) {
        card_.WillRead(position_, std::min<uint64_t>(dest.size(), size_ - position_));
    }
    return count;
}

void CardReader::BeginNext(std::span<uint8_t> dest)
{
    std::lock_guard lock(mutex_);
    next_ = dest;
    nextUnreadable_.clear();
    asked_ = true;
    done_ = false;
    if (!reader_.joinable()) {
        reader_ = std::thread([this] { ReadAhead(); });
    }
    changed_.notify_all();
}

size_t CardReader::EndNext(std::vector<ByteRange>& unreadable)
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return done_; });
    done_ = false;
    unreadable.insert(unreadable.end(), nextUnreadable_.begin(), nextUnreadable_.end());
    position_ += nextGot_;
    return nextGot_;
}

void CardReader::ReadAhead()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return closing_ || asked_; });
        if (closing_) {
            return;
        }
        asked_ = false;
        const std::span<uint8_t> dest = next_;
        const uint64_t at = position_;
        lock.unlock();
        std::vector<ByteRange> unreadable;
        const size_t got = ReadNextAt(at, dest, unreadable);
        lock.lock();
        nextUnreadable_ = std::move(unreadable);
        nextGot_ = got;
        done_ = true;
        changed_.notify_all();
    }
}

} // namespace tamberlin
