// The file helpers every operation uses: an input read as a byte stream with
// a position, an output that appears only when complete, and the one copy
// between them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/files/FileSystem.h"
#include "core/files/IoFailure.h"
#include "core/Outcome.h"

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

// A file written beside its target and put in place by Commit. Until then,
// what was at the target stays as it was; an output dropped without Commit
// leaves nothing behind. A failed write is remembered (Failed).
class OutputFile {
public:
    explicit OutputFile(FileSystem& fs);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Starts the output for path. Refuses (false) when path names the input
    // file, since an input is never written, or when nothing can be created
    // there.
    bool Open(const std::string& path, const InputFile& input);

    // Starts an output that CommitNew will put in place: it replaces no file,
    // so it cannot replace an input either.
    bool OpenNew(const std::string& path);

    // True when committing would replace file's bytes: the output has then
    // failed (WouldReplaceInput), since an input is never written.
    bool Replaces(const InputFile& file);

    void Write(const uint8_t* bytes, size_t count);
    void WriteU32LE(uint32_t value);

    // Room at the end of the output for up to count more bytes, at least
    // one, for a caller that fills it in place and then says with Wrote how
    // much it filled: CopyBytes reads the input straight into it. Empty when
    // the output has failed.
    std::span<uint8_t> Space(uint64_t count);
    void Wrote(size_t count);

    // Sets room aside for an output of this many bytes; a disk that cannot
    // hold them fails the output at once.
    void Reserve(uint64_t bytes);

    // Bytes written so far.
    uint64_t Size() const { return size_; }
    bool Failed() const { return failed_; }
    // Why the output failed, as the file system said.
    const IoFailure& Failure() const { return why_; }

    // Hands every byte to the file system and lets the buffer go, for an
    // output that waits to be committed with others; false when a write
    // failed. Nothing may be written after it.
    bool Finish();

    // Cuts the output back to its first size bytes (at most Size()); what is
    // written next follows them.
    bool Truncate(uint64_t size);

    // Whether the file at path holds exactly the bytes written so far: a
    // file of another size is not read, one of the same size is compared
    // byte for byte, a block at a time. False when they differ or either
    // cannot be read. Before the output is committed.
    bool SameBytesAs(const std::string& path);

    // Puts the output in place once its bytes are on the device; false when
    // any write, the wait for the device or the final step failed.
    bool Commit();
    // Puts the output at path, in the folder it was opened for, only where
    // no file is (ByteSink::CommitNew). After NameTaken the output can be
    // committed under another name; after Failed it is gone.
    NewFileCommit CommitNew(const std::string& path);
    // Drops the output.
    void Discard();

    // Commits outputs of one file system together, as Commit on each would,
    // but waiting for the device once for all of them: for each, whether it
    // is in place. One that failed before counts as false and is dropped.
    static std::vector<bool> CommitTogether(std::span<OutputFile* const> outputs);

private:
    bool Flush();
    // Marks the output failed; why is the file system's last failure when
    // the call that failed just reported one.
    void Fail();
    // Runs a call into the file system; false, and the output failed, when
    // the call failed.
    template <typename Call> bool Try(Call call);

    FileSystem* fs_;
    std::unique_ptr<ByteSink> sink_;
    std::optional<std::string> targetKey_;
    // Bytes not yet passed to the sink; made on first use, and larger when a
    // long copy asks for more.
    std::unique_ptr<uint8_t[]> buffer_;
    size_t capacity_ = 0;
    size_t used_ = 0;
    uint64_t size_ = 0;
    bool failed_ = false;
    IoFailure why_;
};

// Copies count bytes from the input's current position to the output. It
// never invents bytes: when the input ends (or fails) first, the copy stops
// there. Returns the number of bytes copied; the input's position advances
// by it.
uint64_t CopyBytes(InputFile& input, OutputFile& output, uint64_t count);

// The end of the writing of an output read from input: the failure
// (ReadError, WriteError) after which the output was dropped, or nothing
// when it is finished (OutputFile::Finish) and ready to be committed.
std::optional<Outcome> FinishOutput(InputFile& input, OutputFile& output);

// The usual end of an operation that wrote a file: commits the output unless
// a read or write failed. Returns the failure (ReadError, WriteError), or
// nothing when the output is in place.
std::optional<Outcome> CommitOutput(InputFile& input, OutputFile& output);

// What an operation does with a file already at the name of its output.
enum class Existing {
    Keep,    // leave it as it is and write nothing: OutputExists
    Replace, // replace it, atomically, once the new file is complete
};

// Commits an output written in full (FinishOutput) at path: with Keep, put
// in place only where nothing is at path at that moment. Nothing when it is
// in place; else OutputExists or WriteError, and it was dropped.
std::optional<Outcome> CommitFinished(OutputFile& output, const std::string& path, Existing existing);

// CommitOutput for an output at path, as CommitFinished commits it.
std::optional<Outcome> CommitOutput(InputFile& input, OutputFile& output, const std::string& path, Existing existing);

// Why no new file can be made in folder: one is started there and dropped,
// which leaves nothing behind. Nothing when one can. Asked before a long
// read, so that a card whose lock switch is on is known at once.
std::optional<IoFailure> WhyCannotWriteIn(FileSystem& fs, const std::string& folder);

// Whether failure means the folder takes no new file at all (a read-only
// card or mount, no permission): another folder is then the way out.
bool RefusesEveryFile(const IoFailure& failure);

// Why an operation that read input and wrote output ended with outcome: for
// a ReadError the input's failure, for a WriteError the output's.
IoFailure WhyFailed(Outcome outcome, const InputFile& input, const OutputFile& output);

} // namespace tamberlin
