#include "operations/rescue/RescueOutput.h"

#include <cstring>
#include <memory>

namespace tamberlin::rescue {

namespace {

constexpr size_t kCopySize = size_t{1} << 20;
constexpr uint64_t kSector = 512;

} // namespace

bool IsEmptySector(const uint8_t* bytes)
{
    const uint8_t first = bytes[0];
    if (first != 0 && first != 0xFF) {
        return false;
    }
    uint8_t differ = 0;
    for (size_t i = 0; i < kSector; ++i) {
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

bool ReadFourAt(CardReader& card, uint64_t at, uint8_t (&bytes)[4])
{
    if (at + 4 > card.Size()) {
        return false;
    }
    uint8_t sector[kSector];
    const uint64_t sectorAt = at / kSector * kSector;
    const auto count = static_cast<size_t>(std::min<uint64_t>(kSector, card.Size() - sectorAt));
    if (at + 4 > sectorAt + count) {
        return false;
    }
    std::vector<ByteRange> unreadable;
    card.ReadAt(sectorAt, std::span(sector, count), unreadable);
    std::memcpy(bytes, sector + (at - sectorAt), 4);
    return unreadable.empty();
}

} // namespace tamberlin::rescue
