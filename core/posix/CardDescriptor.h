// A card opened by someone else's hands: the disk service gives a
// descriptor of a device the user could not open. Internal to core/posix/.
#pragma once

#include "core/files/FileSystem.h"

namespace tamberlin::posix {

// Takes fd, opened read-only, as a card: a regular file or a block device,
// with its size and sector size. The card owns fd from now on; closed here
// when it is neither.
OpenedCard CardFromDescriptor(int fd);

} // namespace tamberlin::posix
