// However the process ends, no unfinished output stays behind: a kill in
// the middle of a large restore, where the file system can make a file
// without a name and where it cannot (FAT and exFAT cards, through the
// disk's named variant); every signal whose default action ends the
// process; and the leftovers of a killed run, which the next run removes.
#include <csignal>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/Platform.h"
#include "core/posix/PosixFileSystem.h"
#include "core/posix/UnfinishedOutputs.h"
#include "operations/RestoreX3F.h"
#include "support/CameraFile.h"
#include "support/ForwardingFileSystem.h"
#include "support/OutcomePrinting.h"
#include "support/RestoreModel.h"
#include "support/TestPlatform.h"
#include "support/TempDir.h"

namespace tamberlin::test {
namespace {

// A file system whose outputs stop once they hold stallAt bytes: the writer
// says so through a pipe and waits there for ever, to be killed.
class StallingFileSystem final : public ForwardingFileSystem {
public:
    StallingFileSystem(FileSystem& inner, uint64_t stallAt, int tell)
        : ForwardingFileSystem(inner), stallAt_(stallAt), tell_(tell)
    {
    }

    std::unique_ptr<ByteSink> Create(const std::string& path) override
    {
        auto sink = inner_.Create(path);
        return sink ? std::make_unique<Sink>(std::move(sink), *this) : nullptr;
    }

private:
    class Sink final : public ForwardingSink {
    public:
        Sink(std::unique_ptr<ByteSink> inner, StallingFileSystem& fs) : ForwardingSink(std::move(inner)), fs_(fs) {}
        bool Write(std::span<const uint8_t> bytes) override
        {
            if (written_ + bytes.size() >= fs_.stallAt_) {
                inner_->Write(bytes.first(static_cast<size_t>(fs_.stallAt_ - written_)));
                const char stalled = 's';
                (void)!::write(fs_.tell_, &stalled, 1);
                for (;;) {
                    ::pause();
                }
            }
            written_ += bytes.size();
            return inner_->Write(bytes);
        }

    private:
        StallingFileSystem& fs_;
        uint64_t written_ = 0;
    };

    uint64_t stallAt_;
    int tell_;
};

// Whether files without a name can be made in folder.
bool CanMakeUnnamedFiles(const std::string& folder)
{
#ifdef O_TMPFILE
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
#endif
    return false;
}

// A folder for a kill test: on a scratch disk of its own where the test may
// mount one, so that the room a killed output held can be seen to come
// back; else a plain temporary folder.
struct KillFolder {
    TempDir dir;
    ScratchDisk disk;
    std::string path;
    bool measured = false;

    KillFolder()
    {
        path = dir / "card";
        ::mkdir(path.c_str(), 0755);
        measured = disk.Mount(path, 64 * 1024).empty();
    }

    std::vector<std::string> Names() const { return NamesIn(path); }
};

const CameraFile kLarge = MakeCameraFile({.raw = Bytes(24 << 20, 0x3C)});
const Bytes kEarlier(10, 0x77);

// Restores IMG.X3F in folder in a child process on the disk as
// unnamedOutputs says, and kills it when half the output is written.
// Returns the child's process id.
pid_t KillARestoreHalfWay(const std::string& folder, bool unnamedOutputs)
{
    int tell[2];
    if (::pipe(tell) != 0) {
        return -1;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(tell[0]);
        const std::unique_ptr<FileSystem> disk = posix::MakeDiskFileSystem(unnamedOutputs);
        StallingFileSystem stalling(*disk, kLarge.bytes.size() / 2, tell[1]);
        JobRecord job;
        job.InputPath = folder + "/IMG.X3F";
        job.OutputPath = folder + "/IMG_restored.X3F";
        QuietHooks hooks;
        RestoreX3F(job, GoodPhotoStore{folder + "/X3F.CMF", false}, hooks, stalling, Existing::Replace);
        ::_exit(3); // never stalled
    }
    ::close(tell[1]);
    char stalled = 0;
    const bool halfWay = ::read(tell[0], &stalled, 1) == 1;
    ::close(tell[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    return halfWay && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL ? child : -1;
}

TEST(UnfinishedOutput, AKillHalfWayThroughARestoreLeavesNothingWhereFilesCanBeUnnamed)
{
    KillFolder folder;
    if (!CanMakeUnnamedFiles(folder.path)) {
        GTEST_SKIP() << "this file system cannot make a file without a name";
    }
    WriteFile(folder.path + "/IMG.X3F", kLarge.bytes);
    WriteFile(folder.path + "/IMG_restored.X3F", kEarlier);
    const uint64_t free = folder.disk.Free();

    ASSERT_GT(KillARestoreHalfWay(folder.path, true), 0);
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"IMG.X3F", "IMG_restored.X3F"}));
    EXPECT_EQ(ReadFile(folder.path + "/IMG_restored.X3F"), kEarlier);
    if (folder.measured) {
        EXPECT_EQ(folder.disk.Free(), free) << "the room the output took is free again";
    }
}

TEST(UnfinishedOutput, AKillLeavesAHiddenFileWhereNamesAreNeededAndTheNextRunRemovesIt)
{
    KillFolder folder;
    WriteFile(folder.path + "/IMG.X3F", kLarge.bytes);
    WriteFile(folder.path + "/IMG_restored.X3F", kEarlier);
    // Names like a leftover's that are not one: a running process's, the
    // user's own, and a folder.
    const std::vector<std::string> kept = {".tamberlin-" + std::to_string(::getppid()) + "-1", ".tamberlin-notes",
                                           ".tamberlin-07-1", ".tamberlin-12x-1"};
    for (const std::string& name : kept) {
        WriteFile(folder.path + "/" + name, {1});
    }
    const uint64_t free = folder.disk.Free();

    const pid_t killed = KillARestoreHalfWay(folder.path, false);
    ASSERT_GT(killed, 0);
    const std::string folderNamedLikeALeftover = ".tamberlin-" + std::to_string(killed) + "-999";
    ASSERT_EQ(::mkdir((folder.path + "/" + folderNamedLikeALeftover).c_str(), 0755), 0);
    std::vector<std::string> leftovers;
    for (const std::string& name : folder.Names()) {
        if (posix::TemporaryOwner(name) == killed && name != folderNamedLikeALeftover) {
            leftovers.push_back(name);
        }
    }
    ASSERT_EQ(leftovers.size(), 1u) << "the kill leaves the hidden file, short and named after its process";
    EXPECT_LT(leftovers[0].size(), 40u);

    // The next run that writes into the folder removes it first.
    const std::unique_ptr<FileSystem> next = posix::MakeDiskFileSystem(false);
    JobRecord job;
    job.InputPath = folder.path + "/IMG.X3F";
    job.OutputPath = folder.path + "/IMG_restored.X3F";
    QuietHooks hooks;
    EXPECT_EQ(RestoreX3F(job, GoodPhotoStore{folder.path + "/X3F.CMF", false}, hooks, *next, Existing::Replace).outcome,
              Outcome::Created);
    std::vector<std::string> expected = kept;
    expected.insert(expected.end(), {"IMG.X3F", "IMG_restored.X3F", folderNamedLikeALeftover});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(folder.Names(), expected);
    EXPECT_EQ(ReadFile(folder.path + "/IMG_restored.X3F"), *ModelRestore(kLarge.bytes, std::nullopt));
    if (folder.measured) {
        EXPECT_GE(folder.disk.Free() + kLarge.bytes.size() + 4096 * 4, free) << "only the new file takes room";
    }
}

TEST(UnfinishedOutput, EverySignalThatEndsTheProcessRemovesItsUnfinishedOutputFirst)
{
    std::vector<int> signals = {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,    SIGTRAP,  SIGABRT,      SIGUSR1,
                                SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,   SIGXCPU,  SIGVTALRM,    SIGPROF,
                                SIGSYS,  SIGIO,   SIGPWR,  SIGSTKFLT, SIGRTMIN, SIGRTMIN + 5, SIGRTMAX};
#ifndef TAMBERLIN_SANITIZED
    // The sanitizers keep these for their own reports.
    signals.insert(signals.end(), {SIGSEGV, SIGBUS, SIGFPE});
#endif
    TempDir dir;
    WriteFile(dir / "old", kEarlier);
    for (const int signal : signals) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const rlimit noCore{0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            RemoveUnfinishedOutputsOnSignals();
            const std::unique_ptr<FileSystem> disk = posix::MakeDiskFileSystem(false);
            InputFile in(*disk);
            OutputFile out(*disk);
            if (!out.Open(dir / "old", in)) {
                ::_exit(3);
            }
            out.Write(Bytes(300000, 1).data(), 300000);
            ::raise(signal);
            ::_exit(4);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // The signal still ends the process, as it would have.
        ASSERT_TRUE(WIFSIGNALED(status)) << strsignal(signal);
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_EQ(dir.Names(), (std::vector<std::string>{"old"})) << strsignal(signal);
        EXPECT_EQ(ReadFile(dir / "old"), kEarlier);
    }
}

} // namespace
} // namespace tamberlin::test
