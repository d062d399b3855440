// An input file read as a byte stream with a position, through two read
// windows that serve a directory walk and the tests it makes far away. Uses
// only the file system it is given (FileSystem.h).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/files/FileSystem.h"
#include "core/files/IoFailure.h"

namespace tamberlin {

// An existing file opened read-only. Positions are 64-bit, so a position
// computed from hostile offsets lies past the end instead of wrapping back
// to the start. Reads at or past the end deliver nothing; an I/O error is
// remembered (Failed) rather than thrown, and the read delivers nothing.
class InputFile {
public:
    explicit InputFile(FileSystem& fs);

    // False when the file cannot be opened for any reason.
    bool Open(const std::string& path);
    bool IsOpen() const { return source_ != nullptr; }
    void Close();

    // The file's length in bytes when it was opened; 0 when none is open.
    // The read position stays where it is.
    uint64_t Size() const { return source_ != nullptr ? source_->Size() : 0; }
    // What makes this file the same as another path (ByteSource::Key).
    std::string Key() const { return source_ != nullptr ? source_->Key() : std::string(); }

    void Seek(uint64_t position) { position_ = position; }
    uint64_t Position() const { return position_; }

    // Reads up to count bytes into dest and advances by the number delivered;
    // at the end of the file the rest of dest is left as it was.
    size_t Read(uint8_t* dest, size_t count);
    // The bytes from position on that the read windows hold, filling one
    // when none does: at most wanted, and at least one unless position is at
    // or past the end or the read failed. Valid until the next read of the
    // file; the read position stays where it is.
    std::span<const uint8_t> Peek(uint64_t position, size_t wanted);
    // One byte; false when none could be read.
    bool ReadByte(uint8_t& byte);
    // One byte at a position, without moving the read window: for a test
    // that looks at one byte far from where the reading goes on.
    bool ReadByteAt(uint64_t position, uint8_t& byte);
    // Four single-byte reads, least significant first; a byte past the end
    // counts as 0.
    uint32_t ReadU32LE();

    // An I/O error happened while reading (not the end of the file).
    bool Failed() const { return failed_; }
    // Why, as the file system said.
    const IoFailure& Failure() const { return why_; }

private:
    // A part of the file read in one piece. Two of them: the directory walk
    // goes through one while its entry tests look at bytes far away through
    // the other, so that neither makes the other read again what it had.
    struct Window {
        std::vector<uint8_t> bytes;
        uint64_t start = 0;
        size_t length = 0;
        size_t capacity = 0; // how much the last fill asked for
        uint64_t lastUse = 0;
        bool Holds(uint64_t position) const { return position >= start && position - start < length; }
    };

    // The window holding position, filled if need be: a read that goes on
    // from where a window ends continues it, in growing pieces; any other
    // takes the window used longest ago, a small piece around position when
    // scattered. Nothing at the end of the file or when the read failed.
    Window* WindowAt(uint64_t position, bool scattered);

    // Remembers a read that failed, and why.
    void Fail();

    FileSystem* fs_;
    std::unique_ptr<ByteSource> source_;
    uint64_t position_ = 0;
    bool failed_ = false;
    IoFailure why_;
    // Large reads bypass the windows.
    Window windows_[2];
    uint64_t uses_ = 0;
};

// An input's length, by the name the operations' steps use. It leaves the
// read position where it was: every reader seeks before it reads.
inline uint64_t FileLength(const InputFile& file) { return file.Size(); }

} // namespace tamberlin
