#include "core/win32/UnfinishedOutputs.h"

#include <map>
#include <mutex>

#include "core/Platform.h"

namespace tamberlin {

namespace {

// Several outputs may be unfinished at once: a batch commits its files
// together, and a rescue writes one while it names another.
struct Unfinished {
    std::mutex lock;
    std::map<const void*, HANDLE> files;
    bool interrupted = false;
};

// Never destroyed: the console handler may run while the process ends.
Unfinished& TheUnfinished()
{
    static auto* unfinished = new Unfinished;
    return *unfinished;
}

} // namespace

namespace win32 {

bool SetRemoveOnClose(HANDLE file, bool remove)
{
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = remove ? TRUE : FALSE;
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != FALSE;
}

bool MarkUnfinished(const void* owner, HANDLE file)
{
    Unfinished& u = TheUnfinished();
    std::lock_guard guard(u.lock);
    if (u.interrupted) {
        return false;
    }
    u.files[owner] = file;
    return true;
}

bool WhileUninterrupted(const void* owner, const std::function<bool()>& step)
{
    Unfinished& u = TheUnfinished();
    std::lock_guard guard(u.lock);
    if (u.interrupted || u.files.count(owner) == 0) {
        return false;
    }
    return step();
}

void MarkFinished(const void* owner)
{
    Unfinished& u = TheUnfinished();
    std::lock_guard guard(u.lock);
    u.files.erase(owner);
}

BOOL WINAPI OnConsoleEvent(DWORD)
{
    Unfinished& u = TheUnfinished();
    std::lock_guard guard(u.lock);
    u.interrupted = true;
    for (const auto& [owner, file] : u.files) {
        // Marked so since it was created; again, in case the file system
        // refused then and allows it now. The file goes when the ending
        // process closes it.
        SetRemoveOnClose(file, true);
    }
    u.files.clear();
    return FALSE;
}

void ForgetInterruption()
{
    Unfinished& u = TheUnfinished();
    std::lock_guard guard(u.lock);
    u.interrupted = false;
}

} // namespace win32

void RemoveUnfinishedOutputsOnSignals() { SetConsoleCtrlHandler(win32::OnConsoleEvent, TRUE); }

} // namespace tamberlin
