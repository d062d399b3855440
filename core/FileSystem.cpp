#include "core/FileSystem.h"

#include <algorithm>

namespace tamberlin {

namespace {

constexpr size_t kCopyBuffer = size_t{1} << 20;
constexpr size_t kSmallCopyBuffer = size_t{64} << 10;
constexpr uint64_t kLongCopy = uint64_t{4} << 20;

} // namespace

CopyResult ByteSink::CopyFrom(ByteSource& src, uint64_t pos, uint64_t count)
{
    // Plain reads and writes: on ext4 they beat the kernel's own copy
    // (measured 55 against 85 us for a 290 KB preview, 55 against 72 ms for
    // 256 MiB). A short copy gets a small buffer, since every fresh page of a
    // buffer costs a fault (about 1.4 us here): a one-shot extraction would
    // spend more on faulting in a megabyte than on copying its preview.
    const size_t wanted = count < kLongCopy ? kSmallCopyBuffer : kCopyBuffer;
    if (copyBufferSize_ < wanted) {
        copyBuffer_ = std::make_unique_for_overwrite<uint8_t[]>(wanted);
        copyBufferSize_ = wanted;
    }
    CopyResult result;
    uint8_t* const buffer = copyBuffer_.get();
    while (result.copied < count) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(count - result.copied, copyBufferSize_));
        size_t got = 0;
        if (!src.ReadAt(pos + result.copied, std::span(buffer, want), got)) {
            result.status = CopyStatus::ReadFailed;
            return result;
        }
        if (got == 0) {
            return result;
        }
        if (!Write(std::span<const uint8_t>(buffer, got))) {
            result.status = CopyStatus::WriteFailed;
            return result;
        }
        result.copied += got;
    }
    return result;
}

} // namespace tamberlin
