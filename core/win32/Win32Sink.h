// An output on the disk: a hidden temporary file beside its target, marked
// to vanish with its last handle until it is complete and put in place.
// Internal to core/win32/.
#pragma once

#include <memory>
#include <string>

#include "core/files/FileSystem.h"

namespace tamberlin::win32 {

// FileSystem::Create on the disk: null when the output cannot be started
// (a failure is reported).
std::unique_ptr<ByteSink> CreateSink(const std::string& target);

} // namespace tamberlin::win32
