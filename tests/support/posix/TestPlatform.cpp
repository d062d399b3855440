// The Linux side of the tests' platform: POSIX calls, mounts in a mount
// namespace of the test's own.
#include "support/TestPlatform.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/AwkwardFolder.h"

extern char** environ;

namespace tamberlin::test {

const std::string_view kLineEnd = "\n";
const bool kDataFolderFollowsEnvironment = true;

std::filesystem::path FsPath(const std::string& path) { return std::filesystem::path(path); }

std::string FromFsPath(const std::filesystem::path& path) { return path.string(); }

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

} // namespace tamberlin::test
