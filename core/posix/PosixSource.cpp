// Inputs read by position: files, and cards once opened (CardDescriptor.h).
// Uses the POSIX calls only.
#include "core/posix/PosixSource.h"

#include <cerrno>
#include <climits>

#include <fcntl.h>
#include <unistd.h>

#include "core/posix/SystemError.h"

namespace tamberlin::posix {

namespace {

class PosixSource final : public ByteSource {
public:
    PosixSource(int fd, const struct stat& st, uint64_t size, uint32_t sectorSize)
        : fd_(fd), size_(size), key_(KeyFromStat(st)), sectorSize_(sectorSize)
    {
    }
    ~PosixSource() override { ::close(fd_); }
    PosixSource(const PosixSource&) = delete;
    PosixSource& operator=(const PosixSource&) = delete;

    uint64_t Size() const override { return size_; }
    std::string Key() const override { return key_; }
    uint32_t SectorSize() const override { return sectorSize_; }

    void WillRead(uint64_t pos, uint64_t count) override
    {
        ::posix_fadvise(fd_, static_cast<off_t>(pos), static_cast<off_t>(count), POSIX_FADV_WILLNEED);
    }

    bool ReadAt(uint64_t pos, std::span<uint8_t> dest, size_t& got) override
    {
        return ReadAtOffset(fd_, pos, dest, got);
    }

private:
    int fd_;
    uint64_t size_;
    std::string key_;
    uint32_t sectorSize_;
};

} // namespace

std::string KeyFromStat(const struct stat& st)
{
    return std::to_string(static_cast<unsigned long long>(st.st_dev)) + ":" +
           std::to_string(static_cast<unsigned long long>(st.st_ino));
}

bool ReadAtOffset(int fd, uint64_t pos, std::span<uint8_t> dest, size_t& got)
{
    got = 0;
    while (got < dest.size()) {
        const uint64_t at = pos + got;
        if (at >= static_cast<uint64_t>(INT64_MAX)) {
            return true;
        }
        const ssize_t n = ::pread(fd, dest.data() + got, dest.size() - got, static_cast<off_t>(at));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return Failing();
        }
        if (n == 0) {
            return true;
        }
        got += static_cast<size_t>(n);
    }
    return true;
}

void WaitForReads(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) {
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
}

std::unique_ptr<ByteSource> MakeSource(int fd, const struct stat& st, uint64_t size, uint32_t sectorSize)
{
    return std::make_unique<PosixSource>(fd, st, size, sectorSize);
}

} // namespace tamberlin::posix
