// Which block devices a folder's files end up on, as Linux tells it in
// /sys and /proc/self/mountinfo: the answer to "would writing here change
// the card being rescued?". Internal to core/posix/.
#pragma once

#include <string>

namespace tamberlin::posix {

// True when files written into folder (or, when it does not exist yet, into
// its nearest existing parent) could land on card, a device or an image
// file: the folder's file system lies on the card's disk (any partition of
// it), on a device built from it (device mapper, RAID), or on a loop device
// whose backing file is the card image or lies on the card's disk. Also
// true when card cannot be looked at.
bool FolderLiesOn(const std::string& folder, const std::string& card);

} // namespace tamberlin::posix
