// tamberlin-cli where only a POSIX system can put it: names holding line
// breaks, standard output on a full device, a file-size limit, its peak
// memory watched from outside; and its work run in this process, on a file
// system that fails as no disk can be made to.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <new>

#include <fcntl.h>
#include <pty.h>
#include <sched.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "cli/Cli.h"
#include "support/AwkwardFolder.h"
#include "support/ForwardingFileSystem.h"
#include "support/MemoryFileSystem.h"
#include "support/CameraFile.h"
#include "support/CardImage.h"
#include "support/CliFixture.h"
#include "support/FaultyFileSystem.h"
#include "support/RestoreModel.h"
#include "support/TempDir.h"

extern char** environ;

namespace tamberlin::test {
namespace {

struct RunOptions {
    std::string out;                     // where standard output goes, when not to a file of the test's
    std::optional<rlim_t> fileSizeLimit; // ulimit -f, in bytes
    bool measureMemory = false;          // watch the process's peak memory while it runs
    bool errorOnTerminal = false;        // standard error on a terminal (a pseudo-terminal's), not a file
};

// The peak memory of a running process so far, in KiB; 0 once it is gone.
// (Its rusage would not do: a spawned child's counts the parent's peak too,
// from the memory they shared until the child started the program.)
long PeakMemoryKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, 6, "VmHWM:") == 0) {
            return std::strtol(line.c_str() + 6, nullptr, 10);
        }
    }
    return 0;
}

class CliPosixTest : public CliFixture {
protected:
    RunResult Run(std::vector<std::string> args, const RunOptions& options = {})
    {
        args.insert(args.begin(), TAMBERLIN_CLI);
        const std::vector<char*> argv = CStrings(args);
        std::vector<std::string> env = Environment();
        env.push_back("PATH=/usr/bin:/bin");
        const std::vector<char*> envp = CStrings(env);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string out = options.out.empty() ? home / "stdout" : options.out;
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int terminal = -1;
        int terminalSide = -1;
        if (options.errorOnTerminal && ::openpty(&terminal, &terminalSide, nullptr, nullptr, nullptr) == 0) {
            posix_spawn_file_actions_adddup2(&actions, terminalSide, 2);
        } else {
            posix_spawn_file_actions_addopen(&actions, 2, (home / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                             0644);
        }
        posix_spawn_file_actions_addchdir_np(&actions, dir.Path().c_str());
        // A limit is inherited: set here for the spawn only.
        rlimit previous{};
        ::getrlimit(RLIMIT_FSIZE, &previous);
        if (options.fileSizeLimit) {
            rlimit limited = previous;
            limited.rlim_cur = *options.fileSizeLimit;
            ::setrlimit(RLIMIT_FSIZE, &limited);
        }
        pid_t pid = 0;
        RunResult result;
        const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        ::setrlimit(RLIMIT_FSIZE, &previous);
        if (spawned == 0) {
            int wstatus = 0;
            while (options.measureMemory && ::waitpid(pid, &wstatus, WNOHANG) == 0) {
                result.peakMemoryKiB = std::max(result.peakMemoryKiB, PeakMemoryKiB(pid));
                ::usleep(1000);
            }
            if (!options.measureMemory) {
                ::waitpid(pid, &wstatus, 0);
            }
            result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        result.out = options.out.empty() ? Text(home / "stdout") : std::string();
        if (terminal < 0) {
            result.err = Text(home / "stderr");
            return result;
        }
        // What the terminal was sent, as it holds it (line ends as CR LF).
        ::fcntl(terminal, F_SETFL, O_NONBLOCK);
        char buffer[4096];
        for (ssize_t got; (got = ::read(terminal, buffer, sizeof buffer)) > 0;) {
            result.err.append(buffer, static_cast<size_t>(got));
        }
        ::close(terminal);
        ::close(terminalSide);
        return result;
    }
};

TEST_F(CliPosixTest, ANameWithALineBreakKeepsOneLinePerInputInEveryCommand)
{
    WriteFile(dir / "new\nline.X3F", Camera(true).bytes);
    WriteFile(dir / "lost\n.X3F", Camera(false).bytes);
    ASSERT_EQ(::mkdir((dir / "ca\nrd").c_str(), 0755), 0);
    WriteFile(dir / "ca\nrd/A.X3F", Camera(true).bytes);

    RunResult r = Run({"restore", "lost\n.X3F"});
    EXPECT_EQ(r.err.substr(0, r.err.find(':')), "'lost'$'\\n''.X3F'");
    EXPECT_EQ(r.out, "'lost'$'\\n''.X3F': Camf Not Found\n");

    const struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"acquire", "new\nline.X3F"}, "'new'$'\\n''line.X3F': Camera info extracted (the file names no camera)\n"},
        {{"restore", "new\nline.X3F"}, "'new'$'\\n''line.X3F': 'new'$'\\n''line_restored.X3F' created\n"},
        {{"extract", "new\nline.X3F"}, "'new'$'\\n''line.X3F': 'new'$'\\n''line.JPG' created\n"},
        {{"extract-dir", "ca\nrd"}, "'ca'$'\\n''rd/A.X3F': DONE\n1 Jpeg files created\n"},
        {{"extract-dir", "no\nsuch"}, "'no'$'\\n''such': File Not Found\n"},
    };
    for (const auto& c : cases) {
        r = Run(c.args);
        EXPECT_EQ(r.out, c.out) << c.args[0];
    }
    EXPECT_EQ(ReadFile(dir / "new\nline.JPG"), (Bytes{0xFF, 0xD8, 1, 2, 0xFF, 0xD9}));
}

// A restore says how far it is on a terminal, as a rescue does, in a line
// rewritten in place and cleared before the input's line; in a file or a
// pipe, nothing.
TEST_F(CliPosixTest, ARestoreShowsItsProgressOnATerminalOnly)
{
    WriteFile(dir / "lost.x3f", Camera(false).bytes);
    WriteFile(home / "X3F.CMF", Camera(true).Camf());
    const std::vector<std::string> args = {"restore", "--overwrite", "--camf", home / "X3F.CMF", "lost.x3f"};
    RunResult r = Run(args, {.out = {}, .fileSizeLimit = {}, .measureMemory = false, .errorOnTerminal = true});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "lost.x3f: lost_restored.X3F created\n");
    EXPECT_EQ(r.err.rfind("\rlost.x3f: scanning ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("\rlost.x3f: writing "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(" left"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.back(), '\r') << "the line is cleared before the input's line comes";

    r = Run(args);
    EXPECT_EQ(r.out, "lost.x3f: lost_restored.X3F created\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(CliPosixTest, AFailedWriteToStandardOutputIsReportedWithStatus1)
{
    if (!Exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full here";
    }
    WriteFile(dir / "good.X3F", Camera(true).bytes);
    ASSERT_EQ(::mkdir((dir / "card").c_str(), 0755), 0);
    WriteFile(dir / "card/A.X3F", Camera(true).bytes);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"extract", "good.X3F"}, {"extract-dir", "card"}, {"--version"}}) {
        const RunResult r = Run(args, {.out = "/dev/full", .fileSizeLimit = std::nullopt, .measureMemory = false});
        EXPECT_EQ(r.status, 1) << args[0];
        EXPECT_EQ(r.err, "tamberlin-cli: write error on standard output\n") << args[0];
    }
    // The work itself was done.
    EXPECT_TRUE(Exists(dir / "good.JPG"));
    EXPECT_TRUE(Exists(dir / "card/A.JPG"));
}

// A file system on which the command line runs out of memory where a test
// chooses.
class OutOfMemoryFileSystem final : public ForwardingFileSystem {
public:
    enum class At { OpeningTheInput, WritingTheOutput };
    OutOfMemoryFileSystem(FileSystem& inner, At at) : ForwardingFileSystem(inner), at_(at) {}

    std::unique_ptr<ByteSource> OpenRead(const std::string& path) override
    {
        if (at_ == At::OpeningTheInput) {
            throw std::bad_alloc();
        }
        return inner_.OpenRead(path);
    }
    std::unique_ptr<ByteSink> Create(const std::string& path) override
    {
        auto sink = inner_.Create(path);
        return sink ? std::make_unique<Sink>(std::move(sink)) : nullptr;
    }

private:
    class Sink final : public ForwardingSink {
    public:
        using ForwardingSink::ForwardingSink;
        bool Write(std::span<const uint8_t>) override { throw std::bad_alloc(); }
    };

    At at_;
};

TEST(RunCli, RunningOutOfMemoryEndsWithAMessageAndStatus1)
{
    for (const auto at : {OutOfMemoryFileSystem::At::OpeningTheInput, OutOfMemoryFileSystem::At::WritingTheOutput}) {
        MemoryFileSystem memory;
        memory.Put("/card/IMG.X3F", MakeCameraFile().bytes);
        OutOfMemoryFileSystem fs(memory, at);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int status = RunCli({"extract", "/card/IMG.X3F"}, fs);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "tamberlin-cli: out of memory\n");
        EXPECT_EQ(out, "");
        EXPECT_EQ(status, 1);
        EXPECT_EQ(memory.FileCount(), 1u) << "the unfinished output was dropped";
    }
}

TEST(RunCli, ARescueTellsUnreadableSectorsInTheDesktopsUnitsAndEndsWithTheCountLine)
{
    // Three sectors bad in the photo's raw data, one in the empty space after it.
    const CameraFile photo = Photo(1, 20000);
    CardImage card(0x10000);
    card.Place(0, photo.bytes);
    MemoryFileSystem memory;
    memory.Put("/card.img", card.Get());
    const uint64_t bad = (photo.raw + 1024) / 512 * 512;
    FaultyFileSystem fs(memory, Faults::BadRanges({{bad, bad + 3 * 512}, {0xC000, 0xC001}}));
    testing::internal::CaptureStdout();
    const int status = RunCli({"rescue", "/card.img", "/out"}, fs);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "0x0: rescued-0001.X3F whole, 1.5 KB unreadable, zero-filled\n"
                                                      "/card.img: 2.0 KB in 2 places could not be read\n"
                                                      "1 X3F file rescued (1 whole), 0 previews\n");
    EXPECT_EQ(status, 1);
}

TEST_F(CliPosixTest, ARestoreOfNothingButIdentifiersKeepsItsMemoryFlat)
{
#ifdef TAMBERLIN_SANITIZED
    GTEST_SKIP() << "the sanitizers' own memory would be measured";
#else
    // Four million identifiers: held whole, they would take 32 MiB and more.
    const size_t size = size_t{16} << 20;
    Bytes input(size);
    for (size_t i = 0; i < size; i += 4) {
        std::memcpy(input.data() + i, "SECi", 4);
    }
    WriteFile(dir / "ids.X3F", input);
    const Bytes camf = Camera(true).Camf();
    WriteFile(home / "x.cmf", camf);
    const RunResult r = Run({"restore", "--camf", home / "x.cmf", "ids.X3F"},
                            {.out = {}, .fileSizeLimit = std::nullopt, .measureMemory = true});
    EXPECT_EQ(r.out, "ids.X3F: ids_restored.X3F created\n");
    EXPECT_GT(r.peakMemoryKiB, 0);
    EXPECT_LE(r.peakMemoryKiB, 16 * 1024);
    // The bytes themselves are the restore tests' matter; here, the layout.
    const Bytes restored = ReadFile(dir / "ids_restored.X3F");
    ASSERT_EQ(restored.size(), size + camf.size() + 12 + 12 * (size / 4 + 1) + 4);
    EXPECT_TRUE(std::equal(input.begin(), input.end(), restored.begin()));
    X3FBuilder pointer;
    pointer.U32(static_cast<uint32_t>(size + camf.size()));
    EXPECT_EQ(Slice(restored, restored.size() - 4, 4), pointer.Get());
#endif
}

TEST_F(CliPosixTest, AFileSizeLimitIsAWriteErrorAndLeavesNothing)
{
    const CameraFile big = MakeCameraFile({.raw = Bytes(300000, 0x3C)});
    WriteFile(dir / "big.X3F", big.bytes);
    WriteFile(dir / "big_restored.X3F", {1, 2, 3});
    const RunResult r =
        Run({"restore", "--overwrite", "big.X3F"}, {.out = {}, .fileSizeLimit = 100000, .measureMemory = false});
    EXPECT_EQ(r.out, "big.X3F: Write Error\n");
    EXPECT_EQ(r.err, "tamberlin-cli: big_restored.X3F could not be written: the file is larger than this disk or this "
                     "program may write\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(ReadFile(dir / "big_restored.X3F"), (Bytes{1, 2, 3}));
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"big.X3F", "big_restored.X3F"}));
}

TEST_F(CliPosixTest, RescueRefusesAFolderOnTheCardItRescues)
{
    // The card image mounted through a loop device, as a card reader's
    // volume is, in a mount namespace of this test's own.
    if (::geteuid() != 0 || ::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        GTEST_SKIP() << "mounting a card image needs root and a sandbox that allows it";
    }
    WriteFile(dir / "card.img", Bytes(4 << 20, 0));
    ASSERT_EQ(::mkdir((dir / "mnt").c_str(), 0755), 0);
    // Any file system the kernel mounts will do: ext2 is everywhere.
    const std::string format = "mkfs.ext2 -q -F " + (dir / "card.img") + " >/dev/null 2>&1";
    const std::string mount = "mount -o loop " + (dir / "card.img") + " " + (dir / "mnt") + " 2>/dev/null";
    if (std::system(format.c_str()) != 0 || std::system(mount.c_str()) != 0) {
        GTEST_SKIP() << "mkfs.ext2 or a loop mount is not available here";
    }
    // The image, and the device the image is mounted through.
    const std::string lookup = "losetup -j " + (dir / "card.img") + " -O NAME -n > " + (home / "loop");
    std::string device = std::system(lookup.c_str()) == 0 ? Text(home / "loop") : "";
    device = device.substr(0, device.find('\n'));
    for (const std::string& card : {std::string("card.img"), device}) {
        if (card.empty()) {
            continue;
        }
        const RunResult r = Run({"rescue", card, "mnt/rescued"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("mnt/rescued lies on " + card + ", the card being rescued"), std::string::npos) << r.err;
        EXPECT_FALSE(Exists(dir / "mnt/rescued")) << "the folder was made on the card";
    }
    ::umount2((dir / "mnt").c_str(), MNT_DETACH);
}

} // namespace
} // namespace tamberlin::test
