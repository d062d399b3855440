// The drive list is made from the table of mounts alone: which mounts hold
// a user's files, what they are called, and which are cards.
#include <filesystem>

#include <gtest/gtest.h>

#include "core/posix/MountTable.h"
#include "support/TempDir.h"

using namespace tamberlin;
using Bytes = std::vector<uint8_t>;
using tamberlin::test::TempDir;
using tamberlin::test::WriteFile;

TEST(MountTable, ListsTheVolumesThatHoldAUsersFiles)
{
    const char* table = "22 1 0:21 / /proc rw,nosuid - proc proc rw\n"
                        "23 1 0:22 / /sys rw - sysfs sysfs rw\n"
                        "1 0 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                        "30 1 0:25 / /run rw - tmpfs tmpfs rw\n"
                        "31 1 0:26 / /tmp rw - tmpfs tmpfs rw\n"
                        "40 1 7:0 / /snap/core/1 ro - squashfs /dev/loop0 ro\n"
                        "41 1 8:2 / /boot/efi rw - vfat /dev/sda2 rw\n"
                        "50 30 8:17 / /run/media/ann/EOS\\040DIGITAL rw,nosuid shared:9 - vfat /dev/sdb1 rw\n"
                        "51 1 179:1 / /media/ann/SD rw - exfat /dev/mmcblk0p1 rw\n"
                        "52 1 0:40 / /mnt/photos rw - nfs4 server:/photos rw\n"
                        "53 1 0:41 / /home/ann/remote rw - fuse.sshfs ann@host: rw\n"
                        // mounted again over the same folder: the top mount counts
                        "54 51 8:33 / /media/ann/SD rw - vfat /dev/sdc1 rw\n";
    posix::DeviceFacts facts;
    facts.labels["/dev/sdb1"] = "EOS DIGITAL";
    facts.removable = {"/dev/sdb1", "/dev/sdc1"};

    const std::vector<Drive> drives = posix::DrivesFromMountTable(table, facts);
    const std::vector<Drive> expected = {
        {"/", "/", false},
        {"/run/media/ann/EOS DIGITAL", "EOS DIGITAL  (/run/media/ann/EOS DIGITAL)", true},
        {"/media/ann/SD", "SD  (/media/ann/SD)", true},
        {"/mnt/photos", "photos  (/mnt/photos)", false},
        {"/home/ann/remote", "remote  (/home/ann/remote)", false},
    };
    EXPECT_EQ(drives, expected);
}

TEST(MountTable, ALineItCannotReadIsPassedOver)
{
    const std::vector<Drive> drives =
        posix::DrivesFromMountTable("garbage\n1 0 8:1 / /media/x rw\n\n60 1 8:1 / /media/y rw - vfat /dev/sdd1 rw", {});
    ASSERT_EQ(drives.size(), 2u);
    EXPECT_EQ(drives[1].root, "/media/y");
}

// The cards a rescue can read come from /sys/block, here a folder made to
// look like it: removable disks holding a medium, SD cards whatever their
// flag says, with the names of their volumes and where they are mounted.
TEST(MountTable, RemovableCardsAreTheRemovableDisksThatHoldAMedium)
{
    TempDir sys;
    const auto disk = [&](const std::string& name, const std::string& removable, const std::string& size,
                          std::vector<std::string> partitions = {}, std::string vendor = {}, std::string model = {}) {
        std::filesystem::create_directories(sys / name + "/device");
        WriteFile(sys / name + "/removable", Bytes(removable.begin(), removable.end()));
        WriteFile(sys / name + "/size", Bytes(size.begin(), size.end()));
        WriteFile(sys / name + "/device/vendor", Bytes(vendor.begin(), vendor.end()));
        WriteFile(sys / name + "/device/model", Bytes(model.begin(), model.end()));
        for (const std::string& partition : partitions) {
            std::filesystem::create_directories(sys / name + "/" + partition);
        }
    };
    disk("sda", "0\n", "976773168\n", {"sda1", "sda2"}); // the system's own disk
    disk("sdb", "1\n", "15523840\n", {"sdb1"}, "Generic ", "STORAGE DEVICE  \n");
    disk("sdc", "1\n", "0\n", {}, "Generic ", "SD/MMC\n");        // a reader without a card
    disk("sdd", "1\n", "7864320\n", {}, "Generic ", "CF CARD\n"); // no file system left
    disk("mmcblk0", "0\n", "62333952\n", {"mmcblk0p1"});          // the built-in reader
    disk("mmcblk1boot0", "0\n", "8192\n");                        // a part of soldered-in memory
    disk("loop0", "0\n", "2048\n");
    const char* table = "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
                        "50 1 8:17 / /media/ann/EOS_DIGITAL rw - vfat /dev/sdb1 rw\n"
                        "51 1 8:17 / /mnt/again rw - vfat /dev/sdb1 rw\n";
    posix::DeviceFacts facts;
    facts.labels["/dev/sdb1"] = "EOS_DIGITAL";
    facts.labels["/dev/sda1"] = "system";

    const std::vector<RemovableCard> cards = posix::RemovableCardsFrom(sys.Path(), table, facts);
    const std::vector<RemovableCard> expected = {
        {"/dev/mmcblk0", "SD card", 62333952ull * 512, {}},
        {"/dev/sdb", "EOS_DIGITAL", 15523840ull * 512, {"/media/ann/EOS_DIGITAL", "/mnt/again"}},
        {"/dev/sdd", "Generic CF CARD", 7864320ull * 512, {}},
    };
    EXPECT_EQ(cards, expected);
    EXPECT_TRUE(posix::RemovableCardsFrom(sys / "missing", table, facts).empty());
}
