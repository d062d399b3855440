// A folder's names and what each is, as the system lists them. Internal to
// core/win32/.
#pragma once

#include <string>

#include "core/files/FileSystem.h"

namespace tamberlin::win32 {

// FileSystem::ListFolder on the disk.
FolderContents ListFolder(const std::string& path);

} // namespace tamberlin::win32
