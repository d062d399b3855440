// The disk, through POSIX calls: inputs read by position, outputs written to
// a hidden temporary file beside their target and renamed over it when
// complete, and folder listings.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <random>

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/falloc.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#endif

#include "core/Paths.h"
#include "core/Platform.h"
#include "core/posix/CardDescriptor.h"
#include "core/posix/DeviceTree.h"
#include "core/posix/UnfinishedOutputs.h"

namespace tamberlin {

namespace {

std::string KeyFromStat(const struct stat& st)
{
    return std::to_string(static_cast<unsigned long long>(st.st_dev)) + ":" +
           std::to_string(static_cast<unsigned long long>(st.st_ino));
}

class PosixSource final : public ByteSource {
public:
    PosixSource(int fd, const struct stat& st, uint64_t size, uint32_t sectorSize = 512)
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
    uint32_t sectorSize_;
};

NewFileCommit Taken(int error)
{
    return error == EEXIST || error == ENOTEMPTY ? NewFileCommit::NameTaken : NewFileCommit::Failed;
}

// Gives from the name to, which must not exist: atomically where the file
// system can (a rename that refuses to replace, or a second link), else by
// first claiming the name with an empty file that only this call can have
// made, and renaming over that.
NewFileCommit MoveWithoutReplacing(const std::string& from, const std::string& to)
{
#if defined(__linux__) && defined(RENAME_NOREPLACE)
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return NewFileCommit::Committed;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
        return Taken(errno);
    }
#endif
    // Network and older file systems: a hard link fails on an existing name.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return NewFileCommit::Committed;
    }
    if (errno == EEXIST) {
        return NewFileCommit::NameTaken;
    }
    // FAT and exFAT have no links: the name is claimed by creating it.
    const int claim = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (claim < 0) {
        return Taken(errno);
    }
    ::close(claim);
    if (::rename(from.c_str(), to.c_str()) != 0) {
        ::unlink(to.c_str());
        return NewFileCommit::Failed;
    }
    return NewFileCommit::Committed;
}

// Makes a new name in the folder of path survive a power cut.
void SyncFolder(const std::string& path)
{
    const std::string folder(SplitPath(path).folder);
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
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
                break;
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
        posix::MarkFinished(this);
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
        written_ += bytes.size();
        StartWriteback();
        return true;
    }

    bool Reserve(uint64_t bytes) override
    {
#if defined(__linux__)
        // Blocks allocated up front make the writes that fill them cheaper
        // (measured: a third less time for a 1 GiB output on ext4), and a disk
        // too small for the output says so before anything is copied.
        // File systems that cannot do it are simply written as usual.
        if (::fallocate(fd_, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes)) == 0) {
            return true;
        }
        return errno != ENOSPC && errno != EDQUOT && errno != EFBIG;
#else
        (void)bytes;
        return true;
#endif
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
        posix::MarkFinished(this); // from here on the temporary file is removed or in place
        if (::rename(temp_.c_str(), target_.c_str()) != 0) {
            return false;
        }
        committed_ = true;
        return true;
    }

    NewFileCommit CommitNew(const std::string& path) override
    {
        if (fd_ >= 0) {
            // The bytes reach the disk before the name does, and the name
            // before the caller says the file is there.
            const int fd = fd_;
            fd_ = -1;
            if (::fsync(fd) != 0 || ::close(fd) != 0) {
                return NewFileCommit::Failed;
            }
        }
        const NewFileCommit result = MoveWithoutReplacing(temp_, path);
        if (result == NewFileCommit::Committed) {
            committed_ = true;
            posix::MarkFinished(this);
            SyncFolder(path);
        }
        return result;
    }

    bool Truncate(uint64_t size) override
    {
        written_ = std::min(written_, size);
        kicked_ = std::min(kicked_, size);
        return fd_ >= 0 && ::ftruncate(fd_, static_cast<off_t>(size)) == 0 &&
               ::lseek(fd_, static_cast<off_t>(size), SEEK_SET) == static_cast<off_t>(size);
    }

private:
    // Sends what was written to the disk in the background, a few
    // megabytes at a time, so that the sync before the commit finds little
    // left to do: a rescue writes one file after another while it reads the
    // card, and each must be on the disk before its line is printed.
    void StartWriteback()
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

    PosixSink(int fd, std::string temp, std::string target)
        : fd_(fd), temp_(std::move(temp)), target_(std::move(target))
    {
        posix::MarkUnfinished(this, temp_);
    }

    int fd_;
    std::string temp_;
    std::string target_;
    bool committed_ = false;
    uint64_t written_ = 0;
    uint64_t kicked_ = 0;
};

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
    if (::ioctl(fd, BLKSSZGET, &logical) == 0 && logical >= 512 && (logical & (logical - 1)) == 0) {
        sector = static_cast<uint32_t>(logical);
    }
    return true;
#else
    // Elsewhere the end of a device is where seeking to it says.
    const off_t end = ::lseek(fd, 0, SEEK_END);
    size = end > 0 ? static_cast<uint64_t>(end) : 0;
    sector = 512;
    return end > 0;
#endif
}

EntryKind KindOfMode(mode_t mode)
{
    if (S_ISREG(mode)) {
        return EntryKind::File;
    }
    if (S_ISDIR(mode)) {
        return EntryKind::Folder;
    }
    if (S_ISLNK(mode)) {
        return EntryKind::Link;
    }
    return EntryKind::Other;
}

// The kind of a name as the folder's entry says it, without a call per name
// where the file system fills it in; nullopt when the name is gone.
std::optional<EntryKind> KindOfEntry(const dirent& entry, const std::string& path)
{
#if defined(DT_UNKNOWN)
    switch (entry.d_type) {
    case DT_REG:
        return EntryKind::File;
    case DT_DIR:
        return EntryKind::Folder;
    case DT_LNK:
        return EntryKind::Link;
    case DT_UNKNOWN:
        break;
    default:
        return EntryKind::Other;
    }
#else
    (void)entry;
#endif
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        return std::nullopt;
    }
    return KindOfMode(st.st_mode);
}

} // namespace

namespace posix {

OpenedCard CardFromDescriptor(int fd)
{
    OpenedCard card;
    card.failure = CardFailure::NotACard;
    struct stat st {};
    uint64_t size = 0;
    uint32_t sector = 512;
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
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) {
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    // Read once from start to end: the kernel reads ahead, and keeps
    // little of what was read.
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    card.source = std::make_unique<PosixSource>(fd, st, size, sector);
    return card;
}

} // namespace posix

namespace {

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
        return std::make_unique<PosixSource>(fd, st, static_cast<uint64_t>(st.st_size));
    }

    OpenedCard OpenCard(const std::string& path) override
    {
        OpenedCard card;
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd < 0) {
            card.failure = errno == EACCES || errno == EPERM || errno == EROFS ? CardFailure::NotAllowed
                           : errno == ENOENT || errno == ENOTDIR               ? CardFailure::Missing
                                                                               : CardFailure::NotACard;
            return card;
        }
        return posix::CardFromDescriptor(fd);
    }

    bool FolderLiesOn(const std::string& folder, const std::string& card) override
    {
        return posix::FolderLiesOn(folder, card);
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

    FolderContents ListFolder(const std::string& path) override
    {
        FolderContents contents;
        DIR* dir = ::opendir(path.c_str());
        if (dir == nullptr) {
            contents.failure = Outcome::FileNotFound;
            return contents;
        }
        for (;;) {
            // readdir tells its end from its failure only through errno.
            errno = 0;
            const dirent* entry = ::readdir(dir);
            if (entry == nullptr) {
                if (errno != 0) {
                    contents.failure = Outcome::ReadError;
                }
                break;
            }
            const std::string_view name = entry->d_name;
            if (name == "." || name == "..") {
                continue;
            }
            const std::string full = JoinPath(path, name);
            const std::optional<EntryKind> kind = KindOfEntry(*entry, full);
            if (!kind) {
                continue; // gone since the listing
            }
            FolderEntry listed{std::string(name), *kind, *kind};
            if (*kind == EntryKind::Link) {
                struct stat st {};
                listed.Target = ::stat(full.c_str(), &st) == 0 ? KindOfMode(st.st_mode) : EntryKind::Link;
            }
            contents.entries.push_back(std::move(listed));
        }
        ::closedir(dir);
        return contents;
    }
};

} // namespace

FileSystem& RealFileSystem()
{
    static PosixFileSystem fs;
    return fs;
}

} // namespace tamberlin
