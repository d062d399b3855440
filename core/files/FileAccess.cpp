#include "core/files/FileAccess.h"

#include <algorithm>
#include <cstring>

#include "core/files/Paths.h"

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
// An output compared with a file already there is read a block of each at a
// time, whatever its size.
constexpr size_t kCompareBlock = size_t{256} << 10;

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
    why_ = {};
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
    ClearIoFailure();
    if (!source_->ReadAt(window.start, std::span(window.bytes.data(), window.capacity), window.length)) {
        Fail();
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
            ClearIoFailure();
            if (!source_->ReadAt(position_, std::span(dest + done, count - done), got)) {
                Fail();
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

void InputFile::Fail()
{
    if (!failed_) {
        why_ = LastIoFailure();
    }
    failed_ = true;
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

std::optional<Outcome> CommitFinished(OutputFile& output, const std::string& path, Existing existing)
{
    if (existing == Existing::Replace) {
        return output.Commit() ? std::nullopt : std::optional(Outcome::WriteError);
    }
    switch (output.CommitNew(path)) {
    case NewFileCommit::Committed:
        return std::nullopt;
    case NewFileCommit::NameTaken:
        output.Discard();
        return Outcome::OutputExists;
    case NewFileCommit::Failed:
        break;
    }
    return Outcome::WriteError;
}

std::optional<Outcome> CommitOutput(InputFile& input, OutputFile& output, const std::string& path, Existing existing)
{
    if (const std::optional<Outcome> failure = FinishOutput(input, output)) {
        return failure;
    }
    return CommitFinished(output, path, existing);
}

std::optional<IoFailure> WhyCannotWriteIn(FileSystem& fs, const std::string& folder)
{
    OutputFile probe(fs);
    // The name is never taken: an output has its own name until committed.
    if (probe.OpenNew(
            JoinPath(folder.empty() ? std::string_view(".") : std::string_view(folder), ".tamberlin-probe"))) {
        probe.Discard();
        return std::nullopt;
    }
    return probe.Failure();
}

bool RefusesEveryFile(const IoFailure& failure)
{
    return failure.problem == IoProblem::ReadOnly || failure.problem == IoProblem::NoPermission;
}

IoFailure WhyFailed(Outcome outcome, const InputFile& input, const OutputFile& output)
{
    if (outcome == Outcome::ReadError) {
        return input.Failed() ? input.Failure() : IoFailure{IoProblem::InputChanged, {}};
    }
    if (outcome == Outcome::WriteError) {
        return output.Failure();
    }
    return {};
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
