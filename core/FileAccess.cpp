#include "core/FileAccess.h"

#include <algorithm>
#include <cstring>

namespace tamberlin {

namespace {

// A window's first piece, large enough for a camera file's whole directory
// and its pointer; reading on from it doubles the piece up to the largest,
// so that a long walk (a directory of millions of entries, as a zero-filled
// file gives) reads in pieces as large as a plain sequential reader's.
constexpr size_t kReadWindow = 16 * 1024;
constexpr size_t kLargestWindow = 256 * 1024;
// What a scattered test reads around its byte: one page.
constexpr size_t kScatteredWindow = 4096;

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
    for (Window& window : windows_) {
        window.length = 0;
        window.start = 0;
        window.capacity = 0;
    }
}

InputFile::Window* InputFile::WindowAt(uint64_t position, bool scattered)
{
    if (source_ == nullptr || position >= source_->Size()) {
        return nullptr;
    }
    Window* oldest = &windows_[0];
    Window* continued = nullptr;
    for (Window& window : windows_) {
        if (window.Holds(position)) {
            window.lastUse = ++uses_;
            return &window;
        }
        if (window.length != 0 && window.start + window.length == position && window.length == window.capacity) {
            continued = &window;
        }
        if (window.lastUse < oldest->lastUse) {
            oldest = &window;
        }
    }
    Window& window = continued != nullptr ? *continued : *oldest;
    const uint64_t size = source_->Size();
    if (continued != nullptr) {
        window.capacity = std::min(window.capacity * 2, kLargestWindow);
        window.start = position;
    } else if (scattered) {
        window.capacity = kScatteredWindow;
        window.start = position - position % kScatteredWindow;
    } else {
        // A window near the end of the file is placed to end with it, so
        // that the pointer and the directory before it come in one read.
        window.capacity = kReadWindow;
        window.start = size - position >= kReadWindow ? position : size > kReadWindow ? size - kReadWindow : 0;
    }
    if (window.bytes.size() < window.capacity) {
        window.bytes.resize(window.capacity);
    }
    window.length = 0;
    window.lastUse = ++uses_;
    if (!source_->ReadAt(window.start, std::span(window.bytes.data(), window.capacity), window.length)) {
        failed_ = true;
        window.length = 0;
        return nullptr;
    }
    return window.Holds(position) ? &window : nullptr;
}

size_t InputFile::Read(uint8_t* dest, size_t count)
{
    if (source_ == nullptr) {
        return 0;
    }
    const uint64_t size = source_->Size();
    size_t done = 0;
    while (done < count && position_ < size) {
        const bool held = windows_[0].Holds(position_) || windows_[1].Holds(position_);
        if (!held && count - done >= kReadWindow) {
            // Large reads go straight to the caller's buffer.
            size_t got = 0;
            if (!source_->ReadAt(position_, std::span(dest + done, count - done), got)) {
                failed_ = true;
            }
            done += got;
            position_ += got;
            return done;
        }
        const Window* window = WindowAt(position_, false);
        if (window == nullptr) {
            return done;
        }
        const auto offset = static_cast<size_t>(position_ - window->start);
        const size_t take = std::min(count - done, window->length - offset);
        std::memcpy(dest + done, window->bytes.data() + offset, take);
        done += take;
        position_ += take;
    }
    return done;
}

std::span<const uint8_t> InputFile::Peek(uint64_t position, size_t wanted)
{
    const Window* window = WindowAt(position, false);
    if (window == nullptr) {
        return {};
    }
    const auto offset = static_cast<size_t>(position - window->start);
    return {window->bytes.data() + offset, std::min(wanted, window->length - offset)};
}

bool InputFile::ReadByteAt(uint64_t position, uint8_t& byte)
{
    position_ = position;
    const Window* window = WindowAt(position, true);
    if (window == nullptr) {
        return false;
    }
    byte = window->bytes[static_cast<size_t>(position - window->start)];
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

bool OutputFile::Finish()
{
    const bool flushed = sink_ != nullptr && Flush();
    buffer_.reset();
    capacity_ = 0;
    failed_ = !flushed;
    return flushed;
}

bool OutputFile::Commit()
{
    if (!Finish()) {
        Discard();
        return false;
    }
    const bool committed = sink_->Sync() && sink_->Commit();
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
        const std::vector<bool> done = outputs[which.front()]->fs_->CommitTogether(sinks);
        for (size_t k = 0; k < which.size(); ++k) {
            committed[which[k]] = k < done.size() && done[k];
        }
    }
    for (size_t i = 0; i < outputs.size(); ++i) {
        outputs[i]->sink_.reset();
        outputs[i]->failed_ = !committed[i];
    }
    return committed;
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

std::optional<Outcome> FinishOutput(InputFile& input, OutputFile& output)
{
    if (input.Failed()) {
        output.Discard();
        return Outcome::ReadError;
    }
    if (!output.Finish()) {
        output.Discard();
        return Outcome::WriteError;
    }
    return std::nullopt;
}

std::optional<Outcome> CommitOutput(InputFile& input, OutputFile& output)
{
    if (const std::optional<Outcome> failure = FinishOutput(input, output)) {
        return failure;
    }
    if (!output.Commit()) {
        return Outcome::WriteError;
    }
    return std::nullopt;
}

} // namespace tamberlin
