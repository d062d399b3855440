// Reading by position through a handle, and what identifies a file: what
// an input file, a whole drive, an output read back for a comparison and
// the questions about a name share. Internal to core/win32/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "core/files/FileSystem.h"
#include "core/Sectors.h"
#include "core/win32/Handle.h"
#include "core/win32/Windows.h"

namespace tamberlin::win32 {

// The largest block one ReadFile or WriteFile call moves: its count is 32-bit.
inline constexpr DWORD kLargestBlock = 1u << 30;

// Other programs may read, write or even delete an input while it is open,
// as on Linux: holding a file must not block a camera tool or a backup.
inline constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A file by its volume and its number there, which every name of it shares.
std::string KeyFromInfo(const BY_HANDLE_FILE_INFORMATION& info);

// Opens what is at path for its attributes only: folders too, and a link's
// target rather than the link.
Handle OpenForAttributes(const std::wstring& path);

// Reads up to dest.size() bytes at pos, fewer only at the end of the file.
// A handle opened for synchronous use moves its file pointer past them.
bool ReadAtOffset(HANDLE file, uint64_t pos, std::span<uint8_t> dest, size_t& got);

// A source reading file by position; it closes the handle.
std::unique_ptr<ByteSource> MakeSource(HANDLE file, uint64_t size, std::string key, uint32_t sectorSize = kSectorSize);

} // namespace tamberlin::win32
