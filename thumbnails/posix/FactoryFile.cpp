#include "thumbnails/posix/FactoryFile.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tamberlin::thumbnails {

namespace {

bool WriteAll(int fd, std::span<const uint8_t> bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

FactoryFileFill FillFactoryFile(const std::string& path, std::span<const uint8_t> png)
{
    // Never made here; not blocking on a pipe's name, nor following a link.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return FactoryFileFill::NotThere;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size != 0) {
        ::close(fd);
        return FactoryFileFill::NotThere;
    }
    // Killed halfway, the thumbnailer leaves part of a PNG in the factory's
    // own temporary file, which the factory throws away on an exit by a
    // signal or with a status other than 0, as it does on a failure here.
    if (WriteAll(fd, png) && ::fsync(fd) == 0) {
        // The bytes are on the device: closing has nothing left to report.
        ::close(fd);
        return FactoryFileFill::Filled;
    }
    while (::ftruncate(fd, 0) != 0 && errno == EINTR) {
    }
    ::close(fd);
    return FactoryFileFill::Failed;
}

} // namespace tamberlin::thumbnails
