// The disk as this platform writes it, for the tests that must take the
// path a user's card takes. Internal to core/posix/ and its tests.
#pragma once

#include <memory>

#include "core/files/FileSystem.h"

namespace tamberlin::posix {

// A disk object of its own, as a new run of a program has: it cleans a
// folder of the leftovers of killed runs before its first output there.
// With unnamedOutputs false, every output is written under a hidden
// temporary name, as on file systems that cannot make a file without a name
// (FAT and exFAT cards, many network shares); RealFileSystem uses such names
// only there.
std::unique_ptr<FileSystem> MakeDiskFileSystem(bool unnamedOutputs);

} // namespace tamberlin::posix
