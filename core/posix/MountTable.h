// The Linux table of mounts, /proc/self/mountinfo, read as text: what the
// drive list is made of. Apart from the reading, so that tests can give it
// any table.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/Drives.h"

namespace tamberlin::posix {

struct DeviceFacts {
    std::map<std::string, std::string> labels; // device path (/dev/sdb1) to its volume label
    std::vector<std::string> removable;        // device paths on removable media
};

// The mounts of mountinfo that hold a user's files: the root file system,
// volumes on a device or under /media, /run/media or /mnt, network and FUSE
// mounts; not the system's own (/proc, /sys, /dev, /boot, /usr, ...),
// snaps or squashfs images. A folder mounted over again counts once, as its
// top mount.
std::vector<Drive> DrivesFromMountTable(std::string_view mountinfo, const DeviceFacts& devices);

// The removable disks of sysBlock (/sys/block: one folder per disk, with
// its "removable" flag, its "size" in 512-byte units and a folder per
// partition), their volumes named by devices.labels and their mounts found
// in mountinfo. SD cards in a built-in reader count, though they say 0.
std::vector<RemovableCard> RemovableCardsFrom(const std::string& sysBlock, std::string_view mountinfo,
                                              const DeviceFacts& devices);

} // namespace tamberlin::posix
