#include "core/posix/UnfinishedOutputs.h"

#include <climits>
#include <csignal>
#include <cstring>

#include <signal.h>
#include <unistd.h>

#include "core/Platform.h"

namespace tamberlin {

namespace {

// Written only outside the handler; the handler reads the path only while
// the flag says it is complete.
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

} // namespace

namespace posix {

void MarkUnfinished(const void* owner, const std::string& path)
{
    unfinishedSet = 0;
    unfinishedOwner = nullptr;
    if (path.size() <= PATH_MAX) {
        std::memcpy(unfinishedPath, path.c_str(), path.size() + 1);
        unfinishedOwner = owner;
        unfinishedSet = 1;
    }
}

void MarkFinished(const void* owner)
{
    if (unfinishedOwner == owner) {
        unfinishedSet = 0;
        unfinishedOwner = nullptr;
    }
}

} // namespace posix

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

} // namespace tamberlin
