// The allocation unit and data area read from boot sectors, hostile ones
// among them.
#include <gtest/gtest.h>

#include "core/card/CardLayout.h"
#include "support/CardImage.h"

namespace tamberlin::test {
namespace {

TEST(CardLayoutTest, BootSectorsGiveTheClusterAndWhereClusterTwoLies)
{
    struct Case {
        const char* name;
        Bytes boot;
        std::optional<std::pair<uint64_t, uint64_t>> expected; // data start, cluster size
    };
    Bytes fat16 = FatBootSector(4, 4, 32, 40000);
    fat16[17] = 0x00; // 512 root entries: 32 sectors of them after the FAT
    fat16[18] = 0x02;
    fat16[22] = 32; // FAT16 keeps its FAT's size here
    Bytes badCluster = FatBootSector(3, 8, 8, 512);
    Bytes noSignature = FatBootSector(8, 8, 8, 512);
    noSignature[511] = 0;
    Bytes noJump = FatBootSector(8, 8, 8, 512);
    noJump[0] = 0;
    const Case cases[] = {
        {"FAT32", FatBootSector(64, 32, 1024, 8000000), std::pair<uint64_t, uint64_t>{0x100000 + 1056 * 512, 32768}},
        {"FAT16 with a fixed root folder", fat16, std::pair<uint64_t, uint64_t>{0x100000 + (4 + 32 + 32) * 512, 2048}},
        {"exFAT", ExFatBootSector(2048, 9, 6, 1000), std::pair<uint64_t, uint64_t>{0x100000 + 2048 * 512, 32768}},
        {"exFAT with a cluster past any card's", ExFatBootSector(2048, 12, 20, 1000), std::nullopt},
        {"a cluster of three sectors", badCluster, std::nullopt},
        {"no signature", noSignature, std::nullopt},
        {"no jump", noJump, std::nullopt},
        {"its data area past the card's end", FatBootSector(64, 32, 0x7FFFFFFF, 0xFFFFFFFF), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<CardLayout> layout = ReadBootSector(c.boot.data(), 0x100000, uint64_t{4} << 30);
        ASSERT_EQ(layout.has_value(), c.expected.has_value());
        if (layout) {
            EXPECT_EQ(layout->dataStart, c.expected->first);
            EXPECT_EQ(layout->clusterSize, c.expected->second);
            EXPECT_EQ(layout->ClusterAt(2), layout->dataStart);
            EXPECT_EQ(layout->ClusterOf(layout->dataStart + 5 * layout->clusterSize), 7u);
            EXPECT_FALSE(layout->ClusterOf(layout->dataStart + 512 * 3));
        }
    }
}

} // namespace
} // namespace tamberlin::test
