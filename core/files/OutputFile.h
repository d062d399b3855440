// An output file that appears only when complete: written beside its
// target through a buffer, compared with a file already there, and put in
// place alone or with others. Uses only the file system it is given
// (FileSystem.h).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/files/FileSystem.h"
#include "core/files/InputFile.h"
#include "core/files/IoFailure.h"

namespace tamberlin {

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

} // namespace tamberlin
