// Which disks a folder's files end up on, as Windows tells it: the answer
// to "would writing here change the card being rescued?", and the opening
// of a whole drive for reading. Internal to core/win32/.
#pragma once

#include <memory>
#include <string>

#include "core/files/FileSystem.h"

namespace tamberlin::win32 {

// Whether path names a whole drive or disk rather than a file:
// \\.\E: or \\.\PhysicalDrive2.
bool IsDevicePath(const std::string& path);

// Opens a drive or disk for reading only, with its size and sector size.
OpenedCard OpenDevice(const std::string& path);

// A source reading the open handle (a HANDLE) by position; it closes the
// handle. Made by the file system's own code.
std::unique_ptr<ByteSource> MakeDeviceSource(void* handle, uint64_t size, std::string key, uint32_t sectorSize);

// True when files written into folder (or, when it does not exist yet, into
// its nearest existing parent) could land on card: the folder's volume is
// the card's drive, or lies on the same disk as it (another partition of
// the card). Also true when either cannot be looked at. A card image, a
// file, is not changed by files written beside it.
bool FolderLiesOn(const std::string& folder, const std::string& card);

} // namespace tamberlin::win32
