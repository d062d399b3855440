// The Linux side of the tests' platform: POSIX calls, mounts in a mount
// namespace of the test's own.
#include "support/TestPlatform.h"

#include <cerrno>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/AwkwardFolder.h"

extern char** environ;

namespace tamberlin::test {

const std::string_view kLineEnd = "\n";
const std::string_view kCardDevice = "/dev/sdz";
const bool kDataFolderFollowsEnvironment = true;

std::filesystem::path FsPath(const std::string& path) { return std::filesystem::path(path); }

std::string FromFsPath(const std::filesystem::path& path) { return path.string(); }

bool SetEnvironment(const std::string& name, const std::string& value)
{
    return ::setenv(name.c_str(), value.c_str(), 1) == 0;
}

std::string MakeTempFolder()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && base[0] == '/' ? base : "/tmp") + "/tamberlin-test-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::abort();
    }
    return pattern;
}

std::string DriveRootOf(const std::string&) { return "/"; }

std::string CardDriveLabel(const std::string& name) { return name + "  (/media/photographer/" + name + ")"; }

bool MakeSparseFile(const std::string& path, uint64_t size)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    const bool sized = ::ftruncate(fd, static_cast<off_t>(size)) == 0;
    ::close(fd);
    return sized;
}

uint64_t ResidentBytes()
{
    // statm's second field: the pages resident.
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) {
        return 0;
    }
    unsigned long long size = 0;
    unsigned long long resident = 0;
    const bool read = std::fscanf(statm, "%llu %llu", &size, &resident) == 2;
    std::fclose(statm);
    return read ? resident * static_cast<uint64_t>(::sysconf(_SC_PAGESIZE)) : 0;
}

bool MakeUnreadable(const std::string& path) { return ::chmod(path.c_str(), 0) == 0 && ::geteuid() != 0; }

std::string ProgramPath(const std::string& built) { return built; }

namespace {

class PosixChild final : public ChildProcess {
public:
    explicit PosixChild(pid_t pid) : pid_(pid) {}
    ~PosixChild() override
    {
        if (pid_ > 0) {
            Kill();
            Wait();
        }
    }
    int Wait() override
    {
        if (pid_ <= 0) {
            return status_;
        }
        int wstatus = 0;
        while (::waitpid(pid_, &wstatus, 0) < 0 && errno == EINTR) {
        }
        pid_ = 0;
        status_ = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
        return status_;
    }
    void Kill() override
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
        }
    }

private:
    pid_t pid_;
    int status_ = -1;
};

} // namespace

std::unique_ptr<ChildProcess> StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                                           const std::string& folder, const std::vector<std::string>& environment,
                                           const std::string& outFile, const std::string& errFile)
{
    std::vector<std::string> args = arguments;
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    // This process's environment, with the test's settings in place of any
    // of the same name.
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string setting = *e;
        const std::string name = setting.substr(0, setting.find('=') + 1);
        bool replaced = false;
        for (const std::string& extra : environment) {
            replaced = replaced || extra.rfind(name, 0) == 0;
        }
        if (!replaced) {
            env.push_back(setting);
        }
    }
    env.insert(env.end(), environment.begin(), environment.end());
    std::vector<char*> envp;
    for (std::string& e : env) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return std::make_unique<PosixChild>(spawned == 0 ? pid : 0);
}

std::map<std::string, std::string> AddPlatformAwkwardNames(const std::string& folder)
{
    WriteFile(folder + "/new\nline.X3F", FileWithPreview(2));
    WriteFile(folder + "/bad\xff\xfe.X3F", FileWithPreview(3));
    ::symlink("nowhere.X3F", (folder + "/dangling.X3F").c_str());
    ::symlink("with space.X3F", (folder + "/linked.X3F").c_str());
    ::mkfifo((folder + "/pipe.X3F").c_str(), 0644);
    return {
        {"new\nline.X3F", "DONE"}, {"bad\xff\xfe.X3F", "DONE"},    {"dangling.X3F", "File Not Found"},
        {"linked.X3F", "DONE"},    {"pipe.X3F", "File Not Found"}, // and the batch does not wait for a writer
    };
}

ScratchDisk::ScratchDisk() = default;

ScratchDisk::~ScratchDisk()
{
    if (!path_.empty()) {
        ::umount2(path_.c_str(), MNT_DETACH);
    }
}

std::string ScratchDisk::Mount(const std::string& path, unsigned kib)
{
    if (::geteuid() != 0) {
        return "mounting a scratch disk needs root";
    }
    // In a mount namespace of this process's own, the mount is seen by no
    // one else and goes away with the process, even if the test dies.
    static const bool isolated =
        ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    (void)isolated;
    const std::string options = "size=" + std::to_string(kib) + "k,mode=0755";
    if (::mount("tmpfs", path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        return std::string("this sandbox does not allow mounting a tmpfs: ") + std::strerror(errno);
    }
    path_ = path;
    return {};
}

bool ScratchDisk::Fill(const std::string& name)
{
    const int fd = ::open((path_ + "/" + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    static const char zeros[4096] = {};
    ssize_t n = 0;
    while ((n = ::write(fd, zeros, sizeof zeros)) > 0) {
    }
    const bool full = n < 0 && errno == ENOSPC;
    ::close(fd);
    return full;
}

std::string ScratchDisk::MakeReadOnly()
{
    if (::mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) != 0) {
        return std::string("cannot remount the scratch disk read-only: ") + std::strerror(errno);
    }
    return {};
}

std::string ScratchDisk::LeaveRoom(unsigned long kib)
{
    struct statvfs st {};
    if (::statvfs(path_.c_str(), &st) != 0) {
        return std::string("cannot measure the scratch disk: ") + std::strerror(errno);
    }
    const unsigned long used = (st.f_blocks - st.f_bfree) * st.f_frsize / 1024;
    const std::string options = "size=" + std::to_string(used + kib) + "k,mode=0755";
    if (::mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        return std::string("cannot resize the scratch disk: ") + std::strerror(errno);
    }
    return {};
}

uint64_t ScratchDisk::Free() const
{
    struct statvfs st {};
    return ::statvfs(path_.c_str(), &st) == 0 ? uint64_t{st.f_bfree} * st.f_frsize : 0;
}

namespace {

// Runs a program found on PATH, its output to nowhere; its exit status, or -1.
int RunProgram(std::vector<std::string> args)
{
    const std::vector<char*> argv = CStrings(args);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int status = -1;
    if (::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0 &&
        ::waitpid(pid, &status, 0) == pid) {
        status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return status;
}

} // namespace

FailingCard::FailingCard() = default;

FailingCard::~FailingCard()
{
    if (!path_.empty()) {
        ::umount2(path_.c_str(), MNT_DETACH); // the loop device goes with it
    }
}

std::string FailingCard::Mount(const std::string& path, const std::string& backing, unsigned mib)
{
    if (std::string why = disk_.Mount(backing, (mib + 64) * 1024); !why.empty()) {
        return why;
    }
    const std::string image = backing + "/card.img";
    const int fd = ::open(image.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    const bool sized = fd >= 0 && ::ftruncate(fd, off_t{mib} << 20) == 0;
    if (fd >= 0) {
        ::close(fd);
    }
    if (!sized) {
        return "cannot make the card's image";
    }
    // Everything ext4 would write later is written now, so that only the
    // files fill the disk.
    if (RunProgram({"mkfs.ext4", "-q", "-F", "-E", "lazy_itable_init=0,lazy_journal_init=0", image}) != 0) {
        return "mkfs.ext4 is missing or failed";
    }
    if (RunProgram({"mount", "-o", "loop", image, path}) != 0) {
        return "this sandbox does not allow mounting an image through a loop device";
    }
    path_ = path;
    return {};
}

std::string FailingCard::LeaveRoom(unsigned long kib)
{
    ::sync();
    return disk_.LeaveRoom(kib);
}

} // namespace tamberlin::test
