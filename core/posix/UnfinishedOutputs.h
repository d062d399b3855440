// The outputs being written, where a signal handler can reach it: a process
// ended by Ctrl+C or a logout runs no destructors, and would leave a file as
// large as the output beside its target. The sink marks its temporary file
// here while it is unfinished; a few may be unfinished at once, from any
// thread. Internal to core/posix/.
#pragma once

#include <string>

namespace tamberlin::posix {

// From now on a signal that ends the process removes path first.
void MarkUnfinished(const void* owner, const std::string& path);

// owner's output is in place or gone: nothing to remove any more.
void MarkFinished(const void* owner);

} // namespace tamberlin::posix
