// Unfinished outputs that have a name, and what removes them: a process
// ended by a signal runs no destructors, and one ended by a kill runs
// nothing at all, so a hidden temporary file as large as the output would
// stay beside its target. Where the file system can make a file without a
// name, an output has none until it is complete, and nothing here is
// needed but for the instant between its naming and its rename.
// Internal to core/posix/.
#pragma once

#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include <sys/types.h>

namespace tamberlin::posix {

// The hidden name of this process's count-th temporary file:
// ".tamberlin-PID-COUNT". Short and ASCII, whatever the target's name, so
// that every file system takes it; the process id says whose it is.
std::string TemporaryName(unsigned long count);

// The process that made a hidden temporary file, from its name; nothing
// when the name is not of that form.
std::optional<pid_t> TemporaryOwner(const std::string& name);

// The folders a file system object has cleaned of leftovers.
class CleanedFolders {
public:
    // True the first time a folder is asked about.
    bool First(dev_t device, ino_t inode);

private:
    std::mutex mutex_;
    std::set<std::pair<dev_t, ino_t>> folders_;
};

// Removes the hidden temporary files in the folder (an open descriptor)
// whose process no longer exists: the leftovers of a run that was killed.
// Each folder once for each CleanedFolders, before its first output there.
void RemoveLeftovers(int folder, CleanedFolders& cleaned);

// From now on a signal that ends the process removes name in folder first,
// and no clean-up takes it for a leftover. Returns the mark to pass to
// MarkFinished; -1 when every mark is taken, and then the name must not be
// made. Marked before the file is made, so that it is never unmarked.
int MarkUnfinished(int folder, const std::string& name);

// The file of that mark is in place or gone: nothing to remove any more.
void MarkFinished(int mark);

} // namespace tamberlin::posix
