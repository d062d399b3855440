// The disk as this platform writes it, for the tests that must take the
// path a user's card takes. Internal to core/posix/ and its tests.
#pragma once

#include "core/FileSystem.h"

namespace tamberlin::posix {

// The disk, with every output written under a hidden temporary name, as on
// file systems that cannot make a file without a name (FAT and exFAT cards,
// many network shares). RealFileSystem uses such names only there.
FileSystem& NamedOutputsFileSystem();

} // namespace tamberlin::posix
