// Where bytes come from and go to. The operations reach files only through
// these interfaces, so that tests and fuzzers can run them on memory, and so
// that a failing disk can be imitated byte by byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace tamberlin {

// An opened file, read at explicit positions. Reading never changes it.
class ByteSource {
public:
    virtual ~ByteSource() = default;

    // Size in bytes when it was opened.
    virtual uint64_t Size() const = 0;

    // Reads up to dest.size() bytes at pos into dest and sets got. Fewer bytes
    // than asked only at the end of the file. Returns false on an I/O error.
    virtual bool ReadAt(uint64_t pos, std::span<uint8_t> dest, size_t& got) = 0;

    // What makes this file the same as another path (device and inode on
    // disk); compared with FileSystem::KeyOf to refuse writing over an input.
    virtual std::string Key() const = 0;
};

enum class CopyStatus { Ok, ReadFailed, WriteFailed };

struct CopyResult {
    uint64_t copied = 0;
    CopyStatus status = CopyStatus::Ok;
};

// A new file that becomes visible at its path only when committed. Until
// then whatever was at the path stays as it was; dropping an uncommitted
// sink leaves no trace.
class ByteSink {
public:
    virtual ~ByteSink() = default;

    // Appends bytes. Returns false when they could not be written.
    virtual bool Write(std::span<const uint8_t> bytes) = 0;

    // Appends up to count bytes of src from pos; fewer only when src ends.
    CopyResult CopyFrom(ByteSource& src, uint64_t pos, uint64_t count);

    // Sets room aside for a file of this many bytes, where the file system
    // can; false only when it certainly cannot hold them.
    virtual bool Reserve(uint64_t) { return true; }

    // Puts the written bytes at the path, replacing what was there.
    virtual bool Commit() = 0;

private:
    std::unique_ptr<uint8_t[]> copyBuffer_; // made on the first copy, kept for the next
    size_t copyBufferSize_ = 0;
};

class FileSystem {
public:
    virtual ~FileSystem() = default;

    // Opens an existing regular file for reading; nullptr when it cannot be
    // opened for any reason (missing, a folder, no access).
    virtual std::unique_ptr<ByteSource> OpenRead(const std::string& path) = 0;

    // Starts a new file for path; nullptr when it cannot be created.
    virtual std::unique_ptr<ByteSink> Create(const std::string& path) = 0;

    // The identity of the file at path, if one is there (see ByteSource::Key).
    virtual std::optional<std::string> KeyOf(const std::string& path) = 0;

    // True when something that is not a folder exists at path.
    virtual bool FileExists(const std::string& path) = 0;

    // Creates the folder and any missing parents; true when it exists after.
    virtual bool MakeFolders(const std::string& path) = 0;
};

// The disk, through POSIX calls.
FileSystem& RealFileSystem();

// Makes Ctrl+C, a terminal closing or a logout remove the unfinished output
// of the disk file system before they end the process. Programs call it once
// at start-up.
void RemoveUnfinishedOutputsOnSignals();

} // namespace tamberlin
