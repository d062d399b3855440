#include "core/posix/UnfinishedOutputs.h"

#include <climits>
#include <csignal>
#include <cstring>
#include <mutex>

#include <signal.h>
#include <unistd.h>

#include "core/Platform.h"

namespace tamberlin {

namespace {

// A rescue writes a few outputs at once (pieces of a card, a preview, files
// waiting for their sync), from two threads. Each unfinished output has a
// slot; the handler reads a slot's path only while its flag says it is
// complete.
constexpr int kSlots = 16;

struct Slot {
    char path[PATH_MAX + 1];
    volatile sig_atomic_t set = 0;
    const void* owner = nullptr;
};

Slot slots[kSlots];
std::mutex slotsMutex;

void RemoveUnfinishedOutput(int signal)
{
    for (Slot& slot : slots) {
        if (slot.set != 0) {
            ::unlink(slot.path);
        }
    }
    ::raise(signal); // the handler was reset: the signal ends the process as before
}

} // namespace

namespace posix {

void MarkUnfinished(const void* owner, const std::string& path)
{
    std::lock_guard lock(slotsMutex);
    for (Slot& slot : slots) {
        if (slot.set == 0 && path.size() <= PATH_MAX) {
            std::memcpy(slot.path, path.c_str(), path.size() + 1);
            slot.owner = owner;
            slot.set = 1;
            return;
        }
    }
}

void MarkFinished(const void* owner)
{
    std::lock_guard lock(slotsMutex);
    for (Slot& slot : slots) {
        if (slot.set != 0 && slot.owner == owner) {
            slot.set = 0;
            slot.owner = nullptr;
        }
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
