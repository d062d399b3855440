// Outputs committed together: a rescue puts several files in place at once,
// and each wait for the device is shared among all the outputs it serves, in
// two stages, the bytes and then the names. Uses the sinks' own calls, and
// Linux's syncfs and sync_file_range where there are any.
#include <algorithm>

#include <unistd.h>
#if defined(__linux__)
#include <fcntl.h>
#endif

#include "core/posix/PosixSink.h"

namespace tamberlin::posix {

namespace {

// Syncs the sinks from first on that lie on its device: one syncfs writes
// them all and waits for them; each file then says whether its own
// write-back failed, and one fsync makes sure the device's cache was
// flushed, which syncfs does not promise everywhere. Where syncfs fails (or
// is missing), each file is synced alone.
void SyncDevice(std::span<PosixSink* const> sinks, size_t first)
{
    const dev_t device = sinks[first]->Device();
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
                                  SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER) ==
                0) {
                sinks[i]->Synced();
            }
            continue;
        }
#endif
        sinks[i]->Sync();
    }
}

// The bytes, one device at a time.
void SyncBytes(std::span<PosixSink* const> sinks)
{
    for (size_t first = 0; first < sinks.size(); ++first) {
        const dev_t device = sinks[first]->Device();
        if (std::none_of(sinks.begin(), sinks.begin() + static_cast<std::ptrdiff_t>(first),
                         [&](const PosixSink* s) { return s->Device() == device; })) {
            SyncDevice(sinks, first);
        }
    }
}

// The names, then one wait per folder: for each sink, whether it is in
// place with its folder on the device.
std::vector<bool> PlaceAndSyncFolders(std::span<PosixSink* const> sinks)
{
    std::vector<bool> done(sinks.size(), false);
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

std::vector<bool> CommitTogether(std::span<PosixSink* const> sinks)
{
    SyncBytes(sinks);
    return PlaceAndSyncFolders(sinks);
}

} // namespace tamberlin::posix
