// The disk, through POSIX calls: the file system the programs pass to the
// library, gathering the inputs (PosixSource.h), the outputs and their
// commit (PosixSink.h), the folder listings (ListFolder.h) and the cards
// (CardDescriptor.h, DeviceTree.h); the small questions about a name are
// answered here.
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/files/Paths.h"
#include "core/Platform.h"
#include "core/posix/CardDescriptor.h"
#include "core/posix/DeviceTree.h"
#include "core/posix/ListFolder.h"
#include "core/posix/PosixFileSystem.h"
#include "core/posix/PosixSink.h"
#include "core/posix/PosixSource.h"
#include "core/posix/SystemError.h"
#include "core/posix/UnfinishedOutputs.h"

namespace tamberlin {

namespace {

class PosixFileSystem final : public FileSystem {
public:
    explicit PosixFileSystem(bool unnamedOutputs) : unnamedOutputs_(unnamedOutputs) {}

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
        posix::WaitForReads(fd);
        return posix::MakeSource(fd, st, static_cast<uint64_t>(st.st_size));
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

    std::unique_ptr<ByteSink> Create(const std::string& path) override
    {
        return posix::PosixSink::Create(path, unnamedOutputs_, cleaned_);
    }

    std::vector<bool> CommitTogether(std::span<ByteSink* const> given) override
    {
        std::vector<posix::PosixSink*> sinks;
        for (ByteSink* sink : given) {
            sinks.push_back(dynamic_cast<posix::PosixSink*>(sink));
            if (sinks.back() == nullptr) {
                return FileSystem::CommitTogether(given); // a wrapper's sinks: each on its own
            }
        }
        return posix::CommitTogether(sinks);
    }

    std::optional<std::string> KeyOf(const std::string& path) override
    {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) {
            return std::nullopt;
        }
        return posix::KeyFromStat(st);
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

    FolderContents ListFolder(const std::string& path) override { return posix::ListFolder(path); }

private:
    bool unnamedOutputs_;
    posix::CleanedFolders cleaned_;
};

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
