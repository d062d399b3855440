#include "core/posix/UnfinishedOutputs.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/Platform.h"

namespace tamberlin {

namespace {

constexpr std::string_view kTemporaryPrefix = ".tamberlin-";

// The marks a signal handler reads: a folder's descriptor and a name in it.
// A mark is taken (Filling), written, then armed; the handler acts on armed
// marks only, and reads nothing else.
enum MarkState : int { Free = 0, Filling = 1, Armed = 2 };

struct Mark {
    std::atomic<int> state{Free};
    int folder = -1;
    char name[64] = {};
};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads the marks without a lock");

// Enough for the largest batch of outputs the programs keep open at once.
std::array<Mark, 256> marks;

void RemoveMarkedOutputs(int signal)
{
    const int savedErrno = errno;
    for (Mark& mark : marks) {
        if (mark.state.load() == Armed) {
            ::unlinkat(mark.folder, mark.name, 0);
        }
    }
    errno = savedErrno;
    ::raise(signal); // the handler was reset: the signal ends the process as it would have
}

// Every signal whose default action ends the process, but the two that
// cannot be caught. A file-size limit is left out: it is ignored instead,
// so that the write that meets it fails and is reported.
constexpr int kEndingSignals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1,
    SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGIO
    SIGIO,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
#ifdef SIGLOST
    SIGLOST,
#endif
};

// Installs handler for signal unless someone has already chosen what it
// does: a signal the user ignores (nohup) stays ignored, and a handler of
// the runtime (a sanitizer's, a toolkit's) stays in place.
void Install(int signal, void (*handler)(int), int flags)
{
    struct sigaction previous {};
    if (::sigaction(signal, nullptr, &previous) != 0 || (previous.sa_flags & SA_SIGINFO) != 0 ||
        previous.sa_handler != SIG_DFL) {
        return;
    }
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
}

// Whether a hidden name is one of this process's unfinished outputs.
bool MarkedAsOurs(const std::string& name)
{
    for (const Mark& mark : marks) {
        const int state = mark.state.load();
        // One being filled in may be this very name.
        if (state == Filling || (state == Armed && name == mark.name)) {
            return true;
        }
    }
    return false;
}

bool IsLeftover(const std::string& name)
{
    const std::optional<pid_t> owner = posix::TemporaryOwner(name);
    if (!owner) {
        return false;
    }
    // A name with this process's own id that it is not writing was left by
    // an earlier process that had the same id.
    if (*owner == ::getpid()) {
        return !MarkedAsOurs(name);
    }
    return ::kill(*owner, 0) != 0 && errno == ESRCH;
}

} // namespace

namespace posix {

std::string TemporaryName(unsigned long count)
{
    return std::string(kTemporaryPrefix) + std::to_string(static_cast<long long>(::getpid())) + "-" +
           std::to_string(count);
}

std::optional<pid_t> TemporaryOwner(const std::string& name)
{
    if (name.compare(0, kTemporaryPrefix.size(), kTemporaryPrefix) != 0) {
        return std::nullopt;
    }
    // PID-COUNT: two runs of digits, the first without a leading zero.
    const size_t pidStart = kTemporaryPrefix.size();
    const size_t dash = name.find('-', pidStart);
    if (dash == std::string::npos || dash == pidStart || dash - pidStart > 9 || name[pidStart] == '0' ||
        dash + 1 == name.size()) {
        return std::nullopt;
    }
    pid_t pid = 0;
    for (size_t i = pidStart; i < dash; ++i) {
        if (name[i] < '0' || name[i] > '9') {
            return std::nullopt;
        }
        pid = pid * 10 + (name[i] - '0');
    }
    for (size_t i = dash + 1; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') {
            return std::nullopt;
        }
    }
    return pid;
}

bool CleanedFolders::First(dev_t device, ino_t inode)
{
    const std::lock_guard lock(mutex_);
    return folders_.insert({device, inode}).second;
}

void RemoveLeftovers(int folder, CleanedFolders& cleaned)
{
    struct stat st {};
    if (::fstat(folder, &st) != 0 || !cleaned.First(st.st_dev, st.st_ino)) {
        return;
    }
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (dir == nullptr) {
        if (listing >= 0) {
            ::close(listing);
        }
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        struct stat file {};
        if (IsLeftover(name) && ::fstatat(folder, name.c_str(), &file, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(file.st_mode)) {
            ::unlinkat(folder, name.c_str(), 0);
        }
    }
    ::closedir(dir);
}

int MarkUnfinished(int folder, const std::string& name)
{
    if (name.size() >= sizeof(Mark::name)) {
        return -1;
    }
    for (size_t i = 0; i < marks.size(); ++i) {
        int expected = Free;
        if (marks[i].state.compare_exchange_strong(expected, Filling)) {
            marks[i].folder = folder;
            std::memcpy(marks[i].name, name.c_str(), name.size() + 1);
            marks[i].state.store(Armed);
            return static_cast<int>(i);
        }
    }
    return -1;
}

void MarkFinished(int mark)
{
    if (mark >= 0 && static_cast<size_t>(mark) < marks.size()) {
        marks[static_cast<size_t>(mark)].state.store(Free);
    }
}

} // namespace posix

void RemoveUnfinishedOutputsOnSignals()
{
    for (const int signal : kEndingSignals) {
        // SA_RESETHAND: glibc defines it as an unsigned 0x80000000.
        Install(signal, RemoveMarkedOutputs, static_cast<int>(SA_RESETHAND));
    }
#if defined(SIGRTMIN) && defined(SIGRTMAX)
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) {
        Install(signal, RemoveMarkedOutputs, static_cast<int>(SA_RESETHAND));
    }
#endif
    Install(SIGXFSZ, SIG_IGN, 0);
}

} // namespace tamberlin
