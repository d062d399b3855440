// The output being written, where a signal handler can reach it: a process
// ended by Ctrl+C or a logout runs no destructors, and would leave a file as
// large as the output beside its target. The programs write one output at a
// time; the sink marks its temporary file here while it is unfinished.
// Internal to core/posix/.
#pragma once

#include <string>

namespace tamberlin::posix {

// From now on a signal that ends the process removes path first.
void MarkUnfinished(const void* owner, const std::string& path);

// owner's output is in place or gone: nothing to remove any more. Does
// nothing when another output has been marked since.
void MarkFinished(const void* owner);

} // namespace tamberlin::posix
