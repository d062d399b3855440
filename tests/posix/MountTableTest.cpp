// The drive list is made from the table of mounts alone: which mounts hold
// a user's files, what they are called, and which are cards.
#include <gtest/gtest.h>

#include "core/posix/MountTable.h"

using namespace tamberlin;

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
