// A folder's names and what each is, as the file system lists them.
// Internal to core/posix/.
#pragma once

#include <string>

#include "core/files/FileSystem.h"

namespace tamberlin::posix {

// FileSystem::ListFolder on the disk.
FolderContents ListFolder(const std::string& path);

} // namespace tamberlin::posix
