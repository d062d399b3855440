// Bytes of a card read by position, wherever they lie: the card's own
// sectors around them are what is read, an unreadable one leaves zeros and
// a false, and nothing past the card's end is given.
#include <algorithm>
#include <cstdint>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "core/card/CardReader.h"

namespace tamberlin::test {
namespace {

// A card of size bytes, each its position's low byte, with sectors of
// sector bytes; a read that touches a sector in bad fails, and every read
// is noted.
class Card final : public ByteSource {
public:
    Card(uint64_t size, uint32_t sector, std::set<uint64_t> bad) : size_(size), sector_(sector), bad_(std::move(bad)) {}

    uint64_t Size() const override { return size_; }
    std::string Key() const override { return "card"; }
    uint32_t SectorSize() const override { return sector_; }
    bool ReadAt(uint64_t pos, std::span<uint8_t> dest, size_t& got) override
    {
        reads.push_back({pos, pos + dest.size()});
        const uint64_t end = std::min<uint64_t>(size_, pos + dest.size());
        got = 0;
        for (const uint64_t sector : bad_) {
            if (sector < end && pos < sector + sector_) {
                return false;
            }
        }
        for (uint64_t at = pos; at < end; ++at) {
            dest[got++] = static_cast<uint8_t>(at);
        }
        return true;
    }

    std::vector<ByteRange> reads;

private:
    uint64_t size_;
    uint32_t sector_;
    std::set<uint64_t> bad_;
};

TEST(CardReaderTest, BytesAnywhereAreReadThroughTheCardsOwnSectors)
{
    const struct {
        const char* name;
        uint64_t size;
        uint32_t sector;
        std::set<uint64_t> bad;
        uint64_t at, count;
        bool readable;
        std::vector<bool> zeros; // per byte read: whether it must be zero (an unreadable sector's)
    } cases[] = {
        {"inside one sector", 4096, 512, {}, 700, 4, true, {}},
        {"across two sectors", 4096, 512, {}, 1020, 8, true, {}},
        {"the card's last bytes, in a short last sector", 1000, 512, {}, 996, 4, true, {}},
        {"a 4 KiB sector's card", 16384, 4096, {}, 5000, 4, true, {}},
        {"across an unreadable sector",
         4096,
         512,
         {1024},
         1020,
         8,
         false,
         {false, false, false, false, true, true, true, true}},
        {"past the card's end", 1000, 512, {}, 998, 4, false, {true, true, true, true}},
        {"far past it, where at + count wraps", 1000, 512, {}, UINT64_MAX - 1, 4, false, {true, true, true, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Card card(c.size, c.sector, c.bad);
        CardReader reader(card);
        std::vector<uint8_t> bytes(static_cast<size_t>(c.count), 0xEE);
        EXPECT_EQ(reader.ReadBytes(c.at, bytes), c.readable);
        for (size_t i = 0; i < bytes.size(); ++i) {
            const bool zero = !c.zeros.empty() && c.zeros[i];
            EXPECT_EQ(bytes[i], zero ? 0 : static_cast<uint8_t>(c.at + i)) << i;
        }
        // Every read lies on the card's sectors, and on the card.
        for (const ByteRange& read : card.reads) {
            EXPECT_EQ(read.first % c.sector, 0u) << read.first;
            EXPECT_LE(read.end, c.size);
        }
    }
}

} // namespace
} // namespace tamberlin::test
