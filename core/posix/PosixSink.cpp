// The outputs on the disk: made beside their target, named when complete
// and on the device, never replacing a name they were not given. Uses the
// POSIX calls, and Linux's where they spare a wait or a leftover.
#include "core/posix/PosixSink.h"

#include <algorithm>
#include <atomic>
#include <cerrno>

#include <fcntl.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/falloc.h>
#endif

#include "core/files/Paths.h"
#include "core/posix/PosixSource.h"
#include "core/posix/SystemError.h"

namespace tamberlin::posix {

namespace {

// How a name that could not be given ended; a failure is reported.
NewFileCommit Taken(int error)
{
    if (error == EEXIST || error == ENOTEMPTY) {
        return NewFileCommit::NameTaken;
    }
    ReportIoFailure(FailureOf(error));
    return NewFileCommit::Failed;
}

// Gives the name from in folder to the name to, which must not exist:
// atomically where the file system can (a rename that refuses to replace,
// or a second link), else by first claiming the name with an empty file
// that only this call can have made, and renaming over that.
NewFileCommit MoveWithoutReplacing(int folder, const std::string& from, const std::string& to)
{
#if defined(__linux__) && defined(RENAME_NOREPLACE)
    if (::renameat2(folder, from.c_str(), folder, to.c_str(), RENAME_NOREPLACE) == 0) {
        return NewFileCommit::Committed;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
        return Taken(errno);
    }
#endif
    // Network and older file systems: a hard link fails on an existing name.
    if (::linkat(folder, from.c_str(), folder, to.c_str(), 0) == 0) {
        ::unlinkat(folder, from.c_str(), 0);
        return NewFileCommit::Committed;
    }
    if (errno == EEXIST) {
        return NewFileCommit::NameTaken;
    }
    // FAT and exFAT have no links: the name is claimed by creating it.
    const int claim = ::openat(folder, to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (claim < 0) {
        return Taken(errno);
    }
    ::close(claim);
    if (::renameat(folder, from.c_str(), folder, to.c_str()) != 0) {
        Failing();
        ::unlinkat(folder, to.c_str(), 0);
        return NewFileCommit::Failed;
    }
    return NewFileCommit::Committed;
}

// Whether files without a name (O_TMPFILE) can be linked into a folder
// here: through /proc, which a sandbox may lack.
bool CanLinkUnnamedFiles()
{
#if defined(O_TMPFILE) && defined(__linux__)
    static const bool can = ::access("/proc/self/fd", X_OK) == 0;
    return can;
#else
    return false;
#endif
}

// Numbers the hidden temporary files of this process.
std::atomic<unsigned long> temporaryCount{0};

} // namespace

template <typename Make> bool PosixSink::MakeHiddenName(Make make)
{
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::string temp = TemporaryName(++temporaryCount);
        const int mark = MarkUnfinished(folder_, temp);
        if (mark < 0) {
            return false;
        }
        if (make(temp)) {
            temp_ = temp;
            mark_ = mark;
            return true;
        }
        const int error = errno;
        MarkFinished(mark);
        if (error != EEXIST) {
            return false;
        }
    }
    return false;
}

std::unique_ptr<PosixSink> PosixSink::Create(const std::string& target, bool unnamed, CleanedFolders& cleaned)
{
    const PathParts parts = SplitPath(target);
    const std::string folderPath(parts.folder.empty() ? std::string_view(".") : parts.folder);
    if (parts.name.empty()) {
        return nullptr;
    }
    const int folder = ::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        Failing();
        return nullptr;
    }
    struct stat st {};
    if (::fstat(folder, &st) != 0) {
        Failing();
        ::close(folder);
        return nullptr;
    }
    RemoveLeftovers(folder, cleaned);
    std::unique_ptr<PosixSink> sink(new PosixSink(folder, st, std::string(parts.name)));
#if defined(O_TMPFILE)
    if (unnamed && CanLinkUnnamedFiles()) {
        // The mode lets the usual umask decide, as for any new file.
        // Readable too, for a comparison with a file already there.
        sink->fd_ = ::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
        if (sink->fd_ >= 0) {
            return sink;
        }
    }
#else
    (void)unnamed;
#endif
    const bool made = sink->MakeHiddenName([&](const std::string& temp) {
        sink->fd_ = ::openat(folder, temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        return sink->fd_ >= 0 || Failing();
    });
    return made ? std::move(sink) : nullptr;
}

PosixSink::PosixSink(int folder, const struct stat& folderStat, std::string name)
    : folder_(folder), device_(folderStat.st_dev), folderInode_(folderStat.st_ino), name_(std::move(name))
{
}

PosixSink::~PosixSink()
{
    if (fd_ >= 0) {
        ::close(fd_);
    }
    Unname();
    ::close(folder_);
}

bool PosixSink::Write(std::span<const uint8_t> bytes)
{
    synced_ = false;
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return Failing();
        }
        if (n == 0) {
            ReportIoFailure({IoProblem::DeviceFailed, {}});
            return false;
        }
        done += static_cast<size_t>(n);
    }
    written_ += bytes.size();
    StartWriteback();
    return true;
}

bool PosixSink::Reserve(uint64_t bytes)
{
#if defined(__linux__)
    // Blocks allocated up front make the writes that fill them cheaper
    // (measured: a third less time for a 1 GiB output on ext4), and a disk
    // too small for the output says so before anything is copied.
    // File systems that cannot do it are simply written as usual.
    if (::fallocate(fd_, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes)) == 0) {
        return true;
    }
    return (errno != ENOSPC && errno != EDQUOT && errno != EFBIG) || Failing();
#else
    (void)bytes;
    return true;
#endif
}

bool PosixSink::Sync()
{
    // Never tried twice: after a failed fsync the kernel may have
    // dropped the bytes and marked them clean, and a second one passes.
    synced_ = fd_ >= 0 && (::fsync(fd_) == 0 || Failing());
    return synced_;
}

bool PosixSink::Commit() { return synced_ && Place() && SyncFolder(folder_); }

NewFileCommit PosixSink::CommitNew(const std::string& path)
{
    // The bytes reach the disk before the name does, and the name
    // before the caller says the file is there.
    if (fd_ < 0 || (!synced_ && !Sync())) {
        return NewFileCommit::Failed;
    }
    const std::string name(SplitPath(path).name);
    NewFileCommit result = NewFileCommit::Failed;
    if (temp_.empty()) {
        // A link fails on a name that exists: nothing is replaced.
        result = LinkAt(name) ? NewFileCommit::Committed : Taken(errno);
    } else {
        result = MoveWithoutReplacing(folder_, temp_, name);
    }
    if (result != NewFileCommit::Committed) {
        return result;
    }
    Named();
    return SyncFolder(folder_) ? NewFileCommit::Committed : NewFileCommit::Failed;
}

bool PosixSink::Truncate(uint64_t size)
{
    synced_ = false;
    written_ = std::min(written_, size);
    kicked_ = std::min(kicked_, size);
    return fd_ >= 0 && ((::ftruncate(fd_, static_cast<off_t>(size)) == 0 &&
                         ::lseek(fd_, static_cast<off_t>(size), SEEK_SET) == static_cast<off_t>(size)) ||
                        Failing());
}

bool PosixSink::ReadBack(uint64_t pos, std::span<uint8_t> dest, size_t& got)
{
    got = 0;
    return fd_ >= 0 && ReadAtOffset(fd_, pos, dest, got);
}

bool PosixSink::PlaceWritten()
{
    if (fd_ < 0) {
        return false;
    }
    if (temp_.empty() && !LinkUnnamed()) {
        return Failing();
    }
    if (!temp_.empty() && ::renameat(folder_, temp_.c_str(), folder_, name_.c_str()) != 0) {
        return Failing();
    }
    Named();
    return true;
}

bool PosixSink::SyncFolder(int folder)
{
    return ::fsync(folder) == 0 || errno == EINVAL || errno == ENOTSUP || Failing();
}

void PosixSink::StartWriteback()
{
#if defined(__linux__)
    constexpr uint64_t kWriteback = uint64_t{8} << 20;
    if (written_ - kicked_ >= kWriteback) {
        ::sync_file_range(fd_, static_cast<off_t>(kicked_), static_cast<off_t>(written_ - kicked_),
                          SYNC_FILE_RANGE_WRITE);
        kicked_ = written_;
    }
#endif
}

void PosixSink::Named()
{
    MarkFinished(mark_);
    mark_ = -1;
    temp_.clear();
    const int fd = fd_;
    fd_ = -1;
    ::close(fd);
}

void PosixSink::Unname()
{
    if (!temp_.empty()) {
        ::unlinkat(folder_, temp_.c_str(), 0);
        temp_.clear();
    }
    MarkFinished(mark_);
    mark_ = -1;
}

bool PosixSink::LinkUnnamed()
{
    struct stat st {};
    if (::fstatat(folder_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT) {
        if (LinkAt(name_)) {
            return true;
        }
        if (errno != EEXIST) {
            return false;
        }
    }
    return MakeHiddenName([this](const std::string& temp) { return LinkAt(temp); });
}

bool PosixSink::LinkAt(const std::string& name)
{
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    return ::linkat(AT_FDCWD, self.c_str(), folder_, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

} // namespace tamberlin::posix
