#include "operations/rescue/RescueOutput.h"

#include <algorithm>
#include <memory>

#include "core/Sectors.h"

namespace tamberlin::rescue {

namespace {

constexpr size_t kCopySize = size_t{1} << 20;

} // namespace

void Output::Append(const uint8_t* bytes, size_t count)
{
    if (!opened_ && held_.size() + count <= kHeldInMemory) {
        held_.insert(held_.end(), bytes, bytes + count);
        return;
    }
    if (Settle()) {
        out.Write(bytes, count);
    }
}

void Output::Cut(uint64_t size)
{
    if (!opened_) {
        held_.resize(static_cast<size_t>(std::min<uint64_t>(size, held_.size())));
        return;
    }
    out.Truncate(size);
}

bool Output::Settle()
{
    if (!opened_) {
        opened_ = true;
        if (out.OpenNew(scratch_) && !held_.empty()) {
            out.Write(held_.data(), held_.size());
        }
        std::vector<uint8_t>().swap(held_);
    }
    return !out.Failed();
}

void Output::Drop()
{
    out.Discard();
    std::vector<uint8_t>().swap(held_);
}

bool IsEmptySector(const uint8_t* bytes)
{
    const uint8_t first = bytes[0];
    if (first != 0 && first != 0xFF) {
        return false;
    }
    uint8_t differ = 0;
    for (size_t i = 0; i < kSectorSize; ++i) {
        differ |= static_cast<uint8_t>(bytes[i] ^ first);
    }
    return differ == 0;
}

void Piece::Unread(const ByteRange& part)
{
    unreadable += part.Size();
    if (!unreadableAreas.empty() && unreadableAreas.back().end == part.first) {
        unreadableAreas.back().end = part.end;
    } else if (unreadableAreas.size() < kMostAreas) {
        unreadableAreas.push_back(part);
    } else {
        tooManyAreas = true;
    }
}

bool CopyFromCard(CardReader& card, Output& output, uint64_t from, uint64_t to, uint64_t& unreadable)
{
    const auto buffer = std::make_unique_for_overwrite<uint8_t[]>(kCopySize);
    std::vector<ByteRange> bad;
    for (uint64_t at = from; at < to;) {
        const auto count = static_cast<size_t>(std::min<uint64_t>(kCopySize, to - at));
        bad.clear();
        card.ReadAt(at, std::span(buffer.get(), count), bad);
        for (const ByteRange& range : bad) {
            unreadable += range.Size();
        }
        output.out.Write(buffer.get(), count);
        if (output.out.Failed()) {
            return false;
        }
        at += count;
    }
    return true;
}

Probed IdentifierOnCard(CardReader& card, uint64_t at)
{
    uint8_t identifier[4];
    if (!card.ReadBytes(at, identifier) || !IsSectionIdentifier(identifier)) {
        return Probed{Seen::Nothing};
    }
    return Probed{Seen::Letter, static_cast<char>(identifier[3])};
}

} // namespace tamberlin::rescue
