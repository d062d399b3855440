// A card from an open descriptor: an image file, or a block device with its
// size and sector size as the kernel tells them. Uses the POSIX calls, and
// Linux's block-device ioctls where there are any.
#include "core/posix/CardDescriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/fs.h>
#include <sys/ioctl.h>
#endif

#include "core/Sectors.h"
#include "core/posix/PosixSource.h"

namespace tamberlin::posix {

namespace {

// A block device's size in bytes and its logical sector size.
bool DeviceGeometry(int fd, uint64_t& size, uint32_t& sector)
{
#if defined(__linux__)
    uint64_t bytes = 0;
    int logical = 0;
    if (::ioctl(fd, BLKGETSIZE64, &bytes) != 0) {
        return false;
    }
    size = bytes;
    if (::ioctl(fd, BLKSSZGET, &logical) == 0 && logical > 0 && IsSectorSize(static_cast<uint64_t>(logical))) {
        sector = static_cast<uint32_t>(logical);
    }
    return true;
#else
    // Elsewhere the end of a device is where seeking to it says.
    const off_t end = ::lseek(fd, 0, SEEK_END);
    size = end > 0 ? static_cast<uint64_t>(end) : 0;
    sector = kSectorSize;
    return end > 0;
#endif
}

} // namespace

OpenedCard CardFromDescriptor(int fd)
{
    OpenedCard card;
    card.failure = CardFailure::NotACard;
    struct stat st {};
    uint64_t size = 0;
    uint32_t sector = kSectorSize;
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return card;
    }
    if (S_ISREG(st.st_mode)) {
        size = static_cast<uint64_t>(st.st_size);
    } else if (S_ISBLK(st.st_mode) && DeviceGeometry(fd, size, sector)) {
    } else {
        ::close(fd);
        return card;
    }
    WaitForReads(fd);
    // Read once from start to end: the kernel reads ahead, and keeps
    // little of what was read.
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    card.source = MakeSource(fd, st, size, sector);
    return card;
}

} // namespace tamberlin::posix
