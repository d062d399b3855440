// Reading by position through a descriptor: what an input file, a card and
// an output read back for a comparison share. Internal to core/posix/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include <sys/stat.h>

#include "core/files/FileSystem.h"
#include "core/Sectors.h"

namespace tamberlin::posix {

// What every name of one file shares: its device and inode.
std::string KeyFromStat(const struct stat& st);

// Reads up to dest.size() bytes at pos, fewer only at the end of the file,
// without moving the descriptor's offset.
bool ReadAtOffset(int fd, uint64_t pos, std::span<uint8_t> dest, size_t& got);

// Makes a descriptor opened without waiting (so that a named pipe could not
// stall the open) wait for its reads from now on.
void WaitForReads(int fd);

// A source reading fd, opened read-only, of the file or device st tells
// of; it owns fd and closes it.
std::unique_ptr<ByteSource> MakeSource(int fd, const struct stat& st, uint64_t size, uint32_t sectorSize = kSectorSize);

} // namespace tamberlin::posix
