#include "core/FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <random>
#include <vector>

#include <fcntl.h>
#include <linux/falloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/Paths.h"

namespace tamberlin {

namespace {

constexpr size_t kCopyBuffer = size_t{1} << 20;
constexpr size_t kSmallCopyBuffer = size_t{64} << 10;
constexpr uint64_t kLongCopy = uint64_t{4} << 20;

std::string KeyFromStat(const struct stat& st)
{
    return std::to_string(static_cast<unsigned long long>(st.st_dev)) + ":" +
           std::to_string(static_cast<unsigned long long>(st.st_ino));
}

class PosixSource final : public ByteSource {
public:
    PosixSource(int fd, const struct stat& st)
        : fd_(fd), size_(static_cast<uint64_t>(st.st_size)), key_(KeyFromStat(st))
    {
    }
    ~PosixSource() override { ::close(fd_); }
    PosixSource(const PosixSource&) = delete;
    PosixSource& operator=(const PosixSource&) = delete;

    uint64_t Size() const override { return size_; }
    std::string Key() const override { return key_; }

    bool ReadAt(uint64_t pos, std::span<uint8_t> dest, size_t& got) override
    {
        got = 0;
        while (got < dest.size()) {
            const uint64_t at = pos + got;
            if (at >= static_cast<uint64_t>(INT64_MAX)) {
                return true;
            }
            const ssize_t n = ::pread(fd_, dest.data() + got, dest.size() - got, static_cast<off_t>(at));
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return false;
            }
            if (n == 0) {
                return true;
            }
            got += static_cast<size_t>(n);
        }
        return true;
    }

private:
    int fd_;
    uint64_t size_;
    std::string key_;
};

// The temporary file being written, where a signal handler can reach it: a
// process ended by Ctrl+C or a logout runs no destructors, and would leave a
// file as large as the output beside its target. Operations write one output
// at a time.
char unfinishedPath[PATH_MAX + 1];
volatile sig_atomic_t unfinishedSet = 0;
const void* unfinishedOwner = nullptr;

void RemoveUnfinishedOutput(int signal)
{
    if (unfinishedSet != 0) {
        ::unlink(unfinishedPath);
    }
    ::raise(signal); // the handler was reset: the signal ends the process as before
}

// Writes to a hidden temporary file beside the target and renames it over the
// target on commit. The temporary name stays well below the usual 255-byte
// limit of a name, whatever the length of the target's name.
class PosixSink final : public ByteSink {
public:
    static std::unique_ptr<PosixSink> Create(const std::string& target)
    {
        const PathParts parts = SplitPath(target);
        const std::string_view folder = parts.folder.empty() ? std::string_view(".") : parts.folder;
        const std::string stem(parts.name.substr(0, 180));
        std::random_device random;
        for (int attempt = 0; attempt < 16; ++attempt) {
            const std::string temp =
                JoinPath(folder, "." + stem + ".tamberlin-" + std::to_string(random() % 1000000000u));
            // The mode lets the usual umask decide, as for any new file.
            const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0) {
                return std::unique_ptr<PosixSink>(new PosixSink(fd, temp, target));
            }
            if (errno != EEXIST) {
                return nullptr;
            }
        }
        return nullptr;
    }

    ~PosixSink() override
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        if (!committed_) {
            ::unlink(temp_.c_str());
        }
        Unregister();
    }
    PosixSink(const PosixSink&) = delete;
    PosixSink& operator=(const PosixSink&) = delete;

    bool Write(std::span<const uint8_t> bytes) override
    {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return false;
            }
            if (n == 0) {
                return false;
            }
            done += static_cast<size_t>(n);
        }
        return true;
    }

    bool Reserve(uint64_t bytes) override
    {
        // Blocks allocated up front make the writes that fill them cheaper
        // (measured: a third less time for a 1 GiB output on ext4), and a disk
        // too small for the output says so before anything is copied.
        // File systems that cannot do it are simply written as usual.
        if (::fallocate(fd_, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes)) == 0) {
            return true;
        }
        return errno != ENOSPC && errno != EDQUOT && errno != EFBIG;
    }

    bool Commit() override
    {
        // Replacing a file the user already has: make sure the new bytes are
        // on the disk before the old ones are given up.
        struct stat st {};
        const bool replacing = ::stat(target_.c_str(), &st) == 0;
        if (replacing && ::fsync(fd_) != 0) {
            return false;
        }
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) {
            return false;
        }
        Unregister(); // from here on the temporary file is removed or in place
        if (::rename(temp_.c_str(), target_.c_str()) != 0) {
            return false;
        }
        committed_ = true;
        return true;
    }

private:
    PosixSink(int fd, std::string temp, std::string target)
        : fd_(fd), temp_(std::move(temp)), target_(std::move(target))
    {
        unfinishedSet = 0;
        if (temp_.size() <= PATH_MAX) {
            std::memcpy(unfinishedPath, temp_.c_str(), temp_.size() + 1);
            unfinishedOwner = this;
            unfinishedSet = 1;
        }
    }

    void Unregister()
    {
        if (unfinishedOwner == this) {
            unfinishedSet = 0;
            unfinishedOwner = nullptr;
        }
    }

    int fd_;
    std::string temp_;
    std::string target_;
    bool committed_ = false;
};

class PosixFileSystem final : public FileSystem {
public:
    std::unique_ptr<ByteSource> OpenRead(const std::string& path) override
    {
        // Non-blocking, so that a named pipe cannot stall the open; only
        // regular files are taken.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd < 0) {
            return nullptr;
        }
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            return nullptr;
        }
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0) {
            ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        }
        return std::make_unique<PosixSource>(fd, st);
    }

    std::unique_ptr<ByteSink> Create(const std::string& path) override { return PosixSink::Create(path); }

    std::optional<std::string> KeyOf(const std::string& path) override
    {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) {
            return std::nullopt;
        }
        return KeyFromStat(st);
    }

    bool FileExists(const std::string& path) override
    {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
    }

    bool MakeFolders(const std::string& path) override
    {
        struct stat st {};
        if (path.empty() || ::stat(path.c_str(), &st) == 0) {
            return path.empty() || S_ISDIR(st.st_mode);
        }
        const std::string parent(SplitPath(path).folder);
        if (parent != path && !parent.empty() && !MakeFolders(parent)) {
            return false;
        }
        return ::mkdir(path.c_str(), 0777) == 0 || errno == EEXIST;
    }
};

} // namespace

CopyResult ByteSink::CopyFrom(ByteSource& src, uint64_t pos, uint64_t count)
{
    // Plain reads and writes: on ext4 they beat the kernel's own copy
    // (measured 55 against 85 us for a 290 KB preview, 55 against 72 ms for
    // 256 MiB). A short copy gets a small buffer, since every fresh page of a
    // buffer costs a fault (about 1.4 us here): a one-shot extraction would
    // spend more on faulting in a megabyte than on copying its preview.
    const size_t wanted = count < kLongCopy ? kSmallCopyBuffer : kCopyBuffer;
    if (copyBufferSize_ < wanted) {
        copyBuffer_ = std::make_unique_for_overwrite<uint8_t[]>(wanted);
        copyBufferSize_ = wanted;
    }
    CopyResult result;
    uint8_t* const buffer = copyBuffer_.get();
    while (result.copied < count) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(count - result.copied, copyBufferSize_));
        size_t got = 0;
        if (!src.ReadAt(pos + result.copied, std::span(buffer, want), got)) {
            result.status = CopyStatus::ReadFailed;
            return result;
        }
        if (got == 0) {
            return result;
        }
        if (!Write(std::span<const uint8_t>(buffer, got))) {
            result.status = CopyStatus::WriteFailed;
            return result;
        }
        result.copied += got;
    }
    return result;
}

void RemoveUnfinishedOutputsOnSignals()
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction previous {};
        // A signal the user chose to ignore (nohup) stays ignored.
        if (::sigaction(signal, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) {
            continue;
        }
        struct sigaction action {};
        action.sa_handler = RemoveUnfinishedOutput;
        action.sa_flags = static_cast<int>(SA_RESETHAND); // glibc defines it as an unsigned 0x80000000
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    }
}

FileSystem& RealFileSystem()
{
    static PosixFileSystem fs;
    return fs;
}

} // namespace tamberlin
