#include "core/files/OutputFile.h"

#include <algorithm>
#include <cstring>

namespace tamberlin {

namespace {

// Plain reads and writes through one buffer: on ext4 they beat the kernel's
// own copy (measured 55 against 85 us for a 290 KB preview, 55 against 72 ms
// for 256 MiB). A short copy gets a small buffer, since every fresh page of
// a buffer costs a fault (about 1.4 us here): a one-shot extraction would
// spend more on faulting in a megabyte than on copying its preview.
constexpr size_t kLargeBuffer = size_t{1} << 20;
constexpr size_t kSmallBuffer = size_t{64} << 10;
constexpr uint64_t kLongCopy = uint64_t{4} << 20;
// An output compared with a file already there is read a block of each at a
// time, whatever its size.
constexpr size_t kCompareBlock = size_t{256} << 10;

} // namespace

OutputFile::OutputFile(FileSystem& fs) : fs_(&fs) {}

OutputFile::~OutputFile() { Discard(); }

bool OutputFile::Open(const std::string& path, const InputFile& input)
{
    Discard();
    failed_ = false;
    why_ = {};
    size_ = 0;
    targetKey_ = fs_->KeyOf(path);
    if (Replaces(input)) {
        return false;
    }
    if (!Try([&] { return (sink_ = fs_->Create(path)) != nullptr; })) {
        return false;
    }
    return true;
}

bool OutputFile::OpenNew(const std::string& path)
{
    Discard();
    failed_ = false;
    why_ = {};
    size_ = 0;
    targetKey_.reset();
    return Try([&] { return (sink_ = fs_->Create(path)) != nullptr; });
}

void OutputFile::Fail()
{
    if (!failed_) {
        why_ = LastIoFailure();
    }
    failed_ = true;
}

template <typename Call> bool OutputFile::Try(Call call)
{
    ClearIoFailure();
    if (call()) {
        return true;
    }
    Fail();
    return false;
}

bool OutputFile::Replaces(const InputFile& file)
{
    if (!targetKey_.has_value() || !file.IsOpen() || *targetKey_ != file.Key()) {
        return false;
    }
    failed_ = true;
    why_ = {IoProblem::WouldReplaceInput, {}};
    return true;
}

bool OutputFile::Flush()
{
    if (used_ != 0 && !failed_) {
        Try([&] { return sink_->Write(std::span<const uint8_t>(buffer_.get(), used_)); });
    }
    used_ = 0;
    return !failed_;
}

std::span<uint8_t> OutputFile::Space(uint64_t count)
{
    if (sink_ == nullptr || failed_) {
        Fail();
        return {};
    }
    // A long copy gets the large buffer, and keeps it for what follows.
    const size_t wanted = count >= kLongCopy ? kLargeBuffer : kSmallBuffer;
    if (capacity_ < wanted) {
        if (!Flush()) {
            return {};
        }
        // Uninitialised: only the pages a copy fills are ever touched.
        buffer_ = std::make_unique_for_overwrite<uint8_t[]>(wanted);
        capacity_ = wanted;
    }
    if (used_ == capacity_ && !Flush()) {
        return {};
    }
    return {buffer_.get() + used_, static_cast<size_t>(std::min<uint64_t>(count, capacity_ - used_))};
}

void OutputFile::Wrote(size_t count)
{
    used_ += count;
    size_ += count;
}

void OutputFile::Write(const uint8_t* bytes, size_t count)
{
    if (count >= kSmallBuffer) {
        // Large blocks go to the sink as they are.
        if (sink_ == nullptr || failed_ || !Flush()) {
            Fail();
            return;
        }
        size_ += count;
        Try([&] { return sink_->Write(std::span(bytes, count)); });
        return;
    }
    while (count > 0) {
        const std::span<uint8_t> room = Space(count);
        if (room.empty()) {
            return;
        }
        std::memcpy(room.data(), bytes, room.size());
        Wrote(room.size());
        bytes += room.size();
        count -= room.size();
    }
}

void OutputFile::WriteU32LE(uint32_t value)
{
    const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                              static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    Write(bytes, sizeof bytes);
}

void OutputFile::Reserve(uint64_t bytes)
{
    if (sink_ == nullptr || failed_) {
        Fail();
        return;
    }
    Try([&] { return sink_->Reserve(bytes); });
}

bool OutputFile::Finish()
{
    const bool flushed = sink_ != nullptr && Flush();
    buffer_.reset();
    capacity_ = 0;
    if (!flushed) {
        Fail();
    }
    return flushed;
}

bool OutputFile::Commit()
{
    if (!Finish()) {
        Discard();
        return false;
    }
    const bool committed = Try([&] { return sink_->Sync() && sink_->Commit(); });
    sink_.reset();
    return committed;
}

bool OutputFile::Truncate(uint64_t size)
{
    if (sink_ == nullptr || failed_ || size > size_) {
        Fail();
        return false;
    }
    if (size_ - size <= used_) {
        // Still in the buffer: nothing to ask of the sink.
        used_ -= static_cast<size_t>(size_ - size);
    } else if (!Flush() || !Try([&] { return sink_->Truncate(size); })) {
        return false;
    }
    size_ = size;
    return true;
}

bool OutputFile::SameBytesAs(const std::string& path)
{
    if (sink_ == nullptr || failed_) {
        return false;
    }
    const std::unique_ptr<ByteSource> existing = fs_->OpenRead(path);
    if (existing == nullptr || existing->Size() != size_ || !Flush()) {
        return false;
    }
    const auto theirs = std::make_unique_for_overwrite<uint8_t[]>(kCompareBlock);
    const auto ours = std::make_unique_for_overwrite<uint8_t[]>(kCompareBlock);
    for (uint64_t at = 0; at < size_;) {
        const auto count = static_cast<size_t>(std::min<uint64_t>(kCompareBlock, size_ - at));
        size_t gotTheirs = 0, gotOurs = 0;
        if (!existing->ReadAt(at, std::span(theirs.get(), count), gotTheirs) ||
            !sink_->ReadBack(at, std::span(ours.get(), count), gotOurs) || gotTheirs != count || gotOurs != count ||
            std::memcmp(theirs.get(), ours.get(), count) != 0) {
            return false;
        }
        at += count;
    }
    return true;
}

NewFileCommit OutputFile::CommitNew(const std::string& path)
{
    if (sink_ == nullptr || !Flush()) {
        Discard();
        return NewFileCommit::Failed;
    }
    ClearIoFailure();
    const NewFileCommit result = sink_->CommitNew(path);
    if (result == NewFileCommit::Failed) {
        Fail();
    }
    if (result != NewFileCommit::NameTaken) {
        sink_.reset();
    }
    return result;
}

void OutputFile::Discard()
{
    sink_.reset();
    used_ = 0;
}

std::vector<bool> OutputFile::CommitTogether(std::span<OutputFile* const> outputs)
{
    std::vector<bool> committed(outputs.size(), false);
    std::vector<ByteSink*> sinks;
    std::vector<size_t> which;
    for (size_t i = 0; i < outputs.size(); ++i) {
        if (outputs[i]->Finish()) {
            sinks.push_back(outputs[i]->sink_.get());
            which.push_back(i);
        } else {
            outputs[i]->Discard();
        }
    }
    if (!sinks.empty()) {
        // One reason for the batch: the last the file system gave, which a
        // full or failing disk gives every file alike.
        ClearIoFailure();
        const std::vector<bool> done = outputs[which.front()]->fs_->CommitTogether(sinks);
        for (size_t k = 0; k < which.size(); ++k) {
            committed[which[k]] = k < done.size() && done[k];
        }
    }
    for (size_t i = 0; i < outputs.size(); ++i) {
        outputs[i]->sink_.reset();
        if (!committed[i]) {
            outputs[i]->Fail();
        }
    }
    return committed;
}

} // namespace tamberlin
