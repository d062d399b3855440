#include "core/files/InputFile.h"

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

} // namespace tamberlin
