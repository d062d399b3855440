// The outputs being written, where the handler of Ctrl+C and of a closing
// console can reach it. The handler runs on a thread of its own while the
// program goes on, so the two take turns through a lock: an output is either
// put in place whole or removed, never both. Internal to core/win32/.
#pragma once

#include <functional>

#include "core/win32/Windows.h"

namespace tamberlin::win32 {

// Marks the open file to vanish when its last handle closes, however the
// process ends, or (remove false) to stay. False when the file system
// cannot do it.
bool SetRemoveOnClose(HANDLE file, bool remove);

// From now on an interruption removes the file open at handle. False when
// an interruption has already begun: the process is ending, and no output
// may start.
bool MarkUnfinished(const void* owner, HANDLE file);

// Runs step, the one that puts owner's output in place, where no
// interruption can come between; returns its result. False without running
// it when an interruption came first.
bool WhileUninterrupted(const void* owner, const std::function<bool()>& step);

// owner's output is in place or gone: nothing to remove any more.
void MarkFinished(const void* owner);

// What the console handler does with an event, callable by tests without
// ending their process: removes the unfinished output and returns FALSE,
// so that the event then ends the process as it would have.
BOOL WINAPI OnConsoleEvent(DWORD event);

// Lets outputs start again after OnConsoleEvent: for tests only.
void ForgetInterruption();

} // namespace tamberlin::win32
