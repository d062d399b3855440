#include "core/FileAccess.h"

#include <algorithm>
#include <cstring>

namespace tamberlin {

namespace {

constexpr size_t kReadWindow = 16 * 1024;

// Plain reads and writes through one buffer: on ext4 they beat the kernel's
// own copy (measured 55 against 85 us for a 290 KB preview, 55 against 72 ms
// for 256 MiB). A short copy gets a small buffer, since every fresh page of
// a buffer costs a fault (about 1.4 us here): a one-shot extraction would
// spend more on faulting in a megabyte than on copying its preview.
constexpr size_t kLargeBuffer = size_t{1} << 20;
constexpr size_t kSmallBuffer = size_t{64} << 10;
constexpr uint64_t kLongCopy = uint64_t{4} << 20;

} // namespace

InputFile::InputFile(FileSystem& fs) : fs_(&fs) {}

bool InputFile::Open(const std::string& path)
{
    Close();
    source_ = fs_->OpenRead(path);
    return source_ != nullptr;
}

void InputFile::Close()
{
    source_.reset();
    failed_ = false; // a failure belongs to the file it happened on
    position_ = 0;
    windowLength_ = 0;
    windowStart_ = 0;
}

bool InputFile::Refill()
{
    // A window near the end of the file is placed to end with it, so that
    // the pointer and the directory before it come in one read.
    const uint64_t size = source_->Size();
    windowStart_ = size - position_ >= kReadWindow ? position_ : size > kReadWindow ? size - kReadWindow : 0;
    windowLength_ = 0;
    if (window_.empty()) {
        window_.resize(kReadWindow);
    }
    if (!source_->ReadAt(windowStart_, window_, windowLength_)) {
        failed_ = true;
        windowLength_ = 0;
        return false;
    }
    return position_ < windowStart_ + windowLength_;
}

size_t InputFile::Read(uint8_t* dest, size_t count)
{
    if (source_ == nullptr) {
        return 0;
    }
    const uint64_t size = source_->Size();
    size_t done = 0;
    while (done < count && position_ < size) {
        if (position_ >= windowStart_ && position_ < windowStart_ + windowLength_) {
            const auto offset = static_cast<size_t>(position_ - windowStart_);
            const size_t take = std::min(count - done, windowLength_ - offset);
            std::memcpy(dest + done, window_.data() + offset, take);
            done += take;
            position_ += take;
            continue;
        }
        if (count - done >= kReadWindow) {
            // Large reads go straight to the caller's buffer.
            size_t got = 0;
            if (!source_->ReadAt(position_, std::span(dest + done, count - done), got)) {
                failed_ = true;
            }
            done += got;
            position_ += got;
            return done;
        }
        if (!Refill()) {
            return done;
        }
    }
    return done;
}

bool InputFile::ReadByteAt(uint64_t position, uint8_t& byte)
{
    position_ = position;
    if (source_ == nullptr || position >= source_->Size()) {
        return false;
    }
    if (position >= windowStart_ && position < windowStart_ + windowLength_) {
        byte = window_[static_cast<size_t>(position - windowStart_)];
    } else {
        size_t got = 0;
        if (!source_->ReadAt(position, std::span(&byte, 1), got)) {
            failed_ = true;
            return false;
        }
        if (got != 1) {
            return false;
        }
    }
    ++position_;
    return true;
}

bool InputFile::ReadByte(uint8_t& byte) { return Read(&byte, 1) == 1; }

uint32_t InputFile::ReadU32LE()
{
    uint32_t value = 0;
    for (unsigned shift = 0; shift < 32; shift += 8) {
        uint8_t byte = 0;
        ReadByte(byte);
        value |= static_cast<uint32_t>(byte) << shift;
    }
    return value;
}

OutputFile::OutputFile(FileSystem& fs) : fs_(&fs) {}

OutputFile::~OutputFile() { Discard(); }

bool OutputFile::Open(const std::string& path, const InputFile& input)
{
    Discard();
    failed_ = false;
    size_ = 0;
    targetKey_ = fs_->KeyOf(path);
    if (WouldReplace(input)) {
        return false;
    }
    sink_ = fs_->Create(path);
    if (sink_ == nullptr) {
        failed_ = true;
        return false;
    }
    return true;
}

bool OutputFile::OpenNew(const std::string& path)
{
    Discard();
    failed_ = false;
    size_ = 0;
    targetKey_.reset();
    sink_ = fs_->Create(path);
    failed_ = sink_ == nullptr;
    return !failed_;
}

bool OutputFile::WouldReplace(const InputFile& file) const
{
    return targetKey_.has_value() && file.IsOpen() && *targetKey_ == file.Key();
}

bool OutputFile::Flush()
{
    if (used_ != 0 && !failed_) {
        failed_ = !sink_->Write(std::span<const uint8_t>(buffer_.get(), used_));
    }
    used_ = 0;
    return !failed_;
}

std::span<uint8_t> OutputFile::Space(uint64_t count)
{
    if (sink_ == nullptr || failed_) {
        failed_ = true;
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
            failed_ = true;
            return;
        }
        size_ += count;
        failed_ = !sink_->Write(std::span(bytes, count));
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
    if (sink_ == nullptr || !sink_->Reserve(bytes)) {
        failed_ = true;
    }
}

bool OutputFile::Commit()
{
    if (sink_ == nullptr || !Flush()) {
        Discard();
        return false;
    }
    const bool committed = sink_->Commit();
    sink_.reset();
    failed_ = !committed;
    return committed;
}

bool OutputFile::Truncate(uint64_t size)
{
    if (sink_ == nullptr || failed_ || size > size_) {
        failed_ = true;
        return false;
    }
    if (size_ - size <= used_) {
        // Still in the buffer: nothing to ask of the sink.
        used_ -= static_cast<size_t>(size_ - size);
    } else if (!Flush() || !sink_->Truncate(size)) {
        failed_ = true;
        return false;
    }
    size_ = size;
    return true;
}

NewFileCommit OutputFile::CommitNew(const std::string& path)
{
    if (sink_ == nullptr || !Flush()) {
        Discard();
        return NewFileCommit::Failed;
    }
    const NewFileCommit result = sink_->CommitNew(path);
    if (result != NewFileCommit::NameTaken) {
        sink_.reset();
        failed_ = result == NewFileCommit::Failed;
    }
    return result;
}

void OutputFile::Discard()
{
    sink_.reset();
    used_ = 0;
}

uint64_t CopyBytes(InputFile& input, OutputFile& output, uint64_t count)
{
    uint64_t copied = 0;
    while (copied < count) {
        const std::span<uint8_t> room = output.Space(count - copied);
        if (room.empty()) {
            break;
        }
        const size_t got = input.Read(room.data(), room.size());
        output.Wrote(got);
        copied += got;
        if (got < room.size()) {
            break; // the end of the input, or a read that failed
        }
    }
    return copied;
}

std::optional<Outcome> CommitOutput(InputFile& input, OutputFile& output)
{
    if (input.Failed()) {
        output.Discard();
        return Outcome::ReadError;
    }
    if (!output.Commit()) {
        return Outcome::WriteError;
    }
    return std::nullopt;
}

} // namespace tamberlin
