// The disk, through POSIX calls: inputs read by position, outputs written
// beside their target and put in place when complete and on the device, and
// folder listings.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/falloc.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#endif

#include "core/files/Paths.h"
#include "core/Platform.h"
#include "core/Sectors.h"
#include "core/posix/CardDescriptor.h"
#include "core/posix/DeviceTree.h"
#include "core/posix/PosixFileSystem.h"
#include "core/posix/SystemError.h"
#include "core/posix/UnfinishedOutputs.h"

namespace tamberlin {

namespace {

std::string KeyFromStat(const struct stat& st)
{
    return std::to_string(static_cast<unsigned long long>(st.st_dev)) + ":" +
           std::to_string(static_cast<unsigned long long>(st.st_ino));
}

// Reads up to dest.size() bytes at pos, fewer only at the end of the file,
// without moving the descriptor's offset.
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
            return posix::Failing();
        }
        if (n == 0) {
            return true;
        }
        got += static_cast<size_t>(n);
    }
    return true;
}

class PosixSource final : public ByteSource {
public:
    PosixSource(int fd, const struct stat& st, uint64_t size, uint32_t sectorSize = kSectorSize)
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

// How a name that could not be given ended; a failure is reported.
NewFileCommit Taken(int error)
{
    if (error == EEXIST || error == ENOTEMPTY) {
        return NewFileCommit::NameTaken;
    }
    ReportIoFailure(posix::FailureOf(error));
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
        posix::Failing();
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

// A new file beside its target. Where the file system can make a file
// without a name, it has none until it is complete, so that no ending of
// the process, a kill included, leaves anything behind; elsewhere it has a
// hidden temporary name (UnfinishedOutputs.h). Commit waits for the device
// twice: for the bytes before the file takes the target's name, so that the
// name never shows bytes still on their way, and for the folder after.
class PosixSink final : public ByteSink {
public:
    static std::unique_ptr<PosixSink> Create(const std::string& target, bool unnamed, posix::CleanedFolders& cleaned)
    {
        const PathParts parts = SplitPath(target);
        const std::string folderPath(parts.folder.empty() ? std::string_view(".") : parts.folder);
        if (parts.name.empty()) {
            return nullptr;
        }
        const int folder = ::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder < 0) {
            posix::Failing();
            return nullptr;
        }
        struct stat st {};
        if (::fstat(folder, &st) != 0) {
            posix::Failing();
            ::close(folder);
            return nullptr;
        }
        posix::RemoveLeftovers(folder, cleaned);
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
            return sink->fd_ >= 0 || posix::Failing();
        });
        return made ? std::move(sink) : nullptr;
    }

    ~PosixSink() override
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        Unname();
        ::close(folder_);
    }
    PosixSink(const PosixSink&) = delete;
    PosixSink& operator=(const PosixSink&) = delete;

    bool Write(std::span<const uint8_t> bytes) override
    {
        synced_ = false;
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return posix::Failing();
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
        return (errno != ENOSPC && errno != EDQUOT && errno != EFBIG) || posix::Failing();
#else
        (void)bytes;
        return true;
#endif
    }

    bool Sync() override
    {
        // Never tried twice: after a failed fsync the kernel may have
        // dropped the bytes and marked them clean, and a second one passes.
        synced_ = fd_ >= 0 && (::fsync(fd_) == 0 || posix::Failing());
        return synced_;
    }

    bool Commit() override { return synced_ && Place() && SyncFolder(folder_); }

    NewFileCommit CommitNew(const std::string& path) override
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

    bool Truncate(uint64_t size) override
    {
        synced_ = false;
        written_ = std::min(written_, size);
        kicked_ = std::min(kicked_, size);
        return fd_ >= 0 && ((::ftruncate(fd_, static_cast<off_t>(size)) == 0 &&
                             ::lseek(fd_, static_cast<off_t>(size), SEEK_SET) == static_cast<off_t>(size)) ||
                            posix::Failing());
    }

    bool ReadBack(uint64_t pos, std::span<uint8_t> dest, size_t& got) override
    {
        got = 0;
        return fd_ >= 0 && ReadAtOffset(fd_, pos, dest, got);
    }

    // What CommitTogether needs to share the waits among sinks.
    int Descriptor() const { return fd_; }
    dev_t Device() const { return device_; }
    ino_t FolderInode() const { return folderInode_; }
    int Folder() const { return folder_; }
    void Synced() { synced_ = true; }

    // Gives the synced bytes the target's name, without waiting for the
    // folder to reach the device.
    bool Place()
    {
        if (!synced_ || fd_ < 0) {
            return false;
        }
        if (temp_.empty() && !LinkUnnamed()) {
            return posix::Failing();
        }
        if (!temp_.empty() && ::renameat(folder_, temp_.c_str(), folder_, name_.c_str()) != 0) {
            return posix::Failing();
        }
        Named();
        return true;
    }

    // Waits until the folder's names are on the device. A file system that
    // cannot sync a folder (some network and FUSE ones) is taken at its word.
    static bool SyncFolder(int folder)
    {
        return ::fsync(folder) == 0 || errno == EINVAL || errno == ENOTSUP || posix::Failing();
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

    PosixSink(int folder, const struct stat& folderStat, std::string name)
        : folder_(folder), device_(folderStat.st_dev), folderInode_(folderStat.st_ino), name_(std::move(name))
    {
    }

    // Gives the bytes a hidden name with make, which says whether the name
    // was made; another name is tried when it was taken.
    template <typename Make> bool MakeHiddenName(Make make)
    {
        for (int attempt = 0; attempt < 16; ++attempt) {
            const std::string temp = posix::TemporaryName(++temporaryCount);
            const int mark = posix::MarkUnfinished(folder_, temp);
            if (mark < 0) {
                return false;
            }
            if (make(temp)) {
                temp_ = temp;
                mark_ = mark;
                return true;
            }
            const int error = errno;
            posix::MarkFinished(mark);
            if (error != EEXIST) {
                return false;
            }
        }
        return false;
    }

    // The bytes have their lasting name: nothing is left to remove, and the
    // file is done with.
    void Named()
    {
        posix::MarkFinished(mark_);
        mark_ = -1;
        temp_.clear();
        const int fd = fd_;
        fd_ = -1;
        ::close(fd);
    }

    void Unname()
    {
        if (!temp_.empty()) {
            ::unlinkat(folder_, temp_.c_str(), 0);
            temp_.clear();
        }
        posix::MarkFinished(mark_);
        mark_ = -1;
    }

    // Links the unnamed file in: straight at the target's name when that is
    // free, which leaves nothing to rename; else at a hidden name, from which
    // Place renames it over the target.
    bool LinkUnnamed()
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

    bool LinkAt(const std::string& name)
    {
        const std::string self = "/proc/self/fd/" + std::to_string(fd_);
        return ::linkat(AT_FDCWD, self.c_str(), folder_, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
    }

    int folder_;
    dev_t device_;
    ino_t folderInode_;
    std::string name_; // the target's, in folder_
    int fd_ = -1;
    std::string temp_; // the hidden name the bytes have, if any
    int mark_ = -1;
    bool synced_ = false;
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

    explicit PosixFileSystem(bool unnamedOutputs) : unnamedOutputs_(unnamedOutputs) {}

    std::unique_ptr<ByteSink> Create(const std::string& path) override
    {
        return PosixSink::Create(path, unnamedOutputs_, cleaned_);
    }

    std::vector<bool> CommitTogether(std::span<ByteSink* const> sinks) override;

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
        return ::mkdir(path.c_str(), 0777) == 0 || errno == EEXIST || posix::Failing();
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
                    posix::Failing();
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

private:
    bool unnamedOutputs_;
    posix::CleanedFolders cleaned_;
};

std::vector<bool> PosixFileSystem::CommitTogether(std::span<ByteSink* const> given)
{
    std::vector<PosixSink*> sinks;
    for (ByteSink* sink : given) {
        sinks.push_back(dynamic_cast<PosixSink*>(sink));
        if (sinks.back() == nullptr) {
            return FileSystem::CommitTogether(given); // a wrapper's sinks: each on its own
        }
    }
    std::vector<bool> done(sinks.size(), false);
    // The bytes: one syncfs per file system writes them all and waits for
    // them; each file then says whether its own write-back failed, and one
    // fsync makes sure the device's cache was flushed, which syncfs does not
    // promise everywhere. Where syncfs fails (or is missing), each file is
    // synced alone.
    for (size_t first = 0; first < sinks.size(); ++first) {
        const dev_t device = sinks[first]->Device();
        if (std::any_of(sinks.begin(), sinks.begin() + static_cast<std::ptrdiff_t>(first),
                        [&](const PosixSink* s) { return s->Device() == device; })) {
            continue;
        }
        const bool alone = std::none_of(sinks.begin() + static_cast<std::ptrdiff_t>(first) + 1, sinks.end(),
                                        [&](const PosixSink* s) { return s->Device() == device; });
#if defined(__linux__)
        // syncfs writes out whatever else waits on that file system too: for
        // one file, its own fsync is the smaller wait.
        const bool written = !alone && ::syncfs(sinks[first]->Descriptor()) == 0;
#else
        const bool written = false;
        (void)alone;
#endif
        const bool flushed = sinks[first]->Sync();
        for (size_t i = first + 1; i < sinks.size(); ++i) {
            if (sinks[i]->Device() != device) {
                continue;
            }
#if defined(__linux__)
            if (written && flushed) {
                if (::sync_file_range(sinks[i]->Descriptor(), 0, 0,
                                      SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                                          SYNC_FILE_RANGE_WAIT_AFTER) == 0) {
                    sinks[i]->Synced();
                }
                continue;
            }
#endif
            sinks[i]->Sync();
        }
    }
    // The names, then one wait per folder.
    std::vector<bool> placed(sinks.size(), false);
    for (size_t i = 0; i < sinks.size(); ++i) {
        placed[i] = sinks[i]->Place();
    }
    for (size_t first = 0; first < sinks.size(); ++first) {
        if (!placed[first]) {
            continue;
        }
        const auto sameFolder = [&](const PosixSink* s) {
            return s->Device() == sinks[first]->Device() && s->FolderInode() == sinks[first]->FolderInode();
        };
        bool seen = false;
        for (size_t i = 0; i < first; ++i) {
            seen = seen || (placed[i] && sameFolder(sinks[i]));
        }
        if (seen) {
            continue;
        }
        const bool synced = PosixSink::SyncFolder(sinks[first]->Folder());
        for (size_t i = first; i < sinks.size(); ++i) {
            if (placed[i] && sameFolder(sinks[i])) {
                done[i] = synced;
            }
        }
    }
    return done;
}

} // namespace

FileSystem& RealFileSystem()
{
    static PosixFileSystem fs(true);
    return fs;
}

namespace posix {

std::unique_ptr<FileSystem> MakeDiskFileSystem(bool unnamedOutputs)
{
    return std::make_unique<PosixFileSystem>(unnamedOutputs);
}

} // namespace posix

} // namespace tamberlin
