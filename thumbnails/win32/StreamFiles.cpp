/*
 * Lets the file-reading code read the IStream Explorer hands over as if it were one file named
 * kName. OpenRead takes the stream's size from Stat and returns a source that seeks and reads the
 * stream at given positions; every other name is absent.
 */
#include "thumbnails/win32/StreamFiles.h"

#include <algorithm>
#include <climits>

namespace tamberlin::thumbnails {

namespace {

// The stream read at positions; its size as it was when opened.
class StreamSource final : public ByteSource {
public:
    StreamSource(IStream* stream, uint64_t size) : stream_(stream), size_(size) { stream_->AddRef(); }
    ~StreamSource() override { stream_->Release(); }
    StreamSource(const StreamSource&) = delete;
    StreamSource& operator=(const StreamSource&) = delete;

    uint64_t Size() const override { return size_; }

    bool ReadAt(uint64_t pos, std::span<uint8_t> dest, size_t& got) override
    {
        got = 0;
        // A read at or past the end is not a failure: it succeeds with nothing got.
        if (pos >= size_ || dest.empty()) {
            return true;
        }
        LARGE_INTEGER to;
        to.QuadPart = static_cast<LONGLONG>(pos);
        if (FAILED(stream_->Seek(to, STREAM_SEEK_SET, nullptr))) {
            return false;
        }
        // Capped at the size Stat gave, so a stream that grew since opening is read no further.
        const size_t wanted = static_cast<size_t>(std::min<uint64_t>(dest.size(), size_ - pos));
        while (got < wanted) {
            // Read counts in ULONG, so a large request goes in pieces; the loop ends at the first
            // short read.
            const auto piece = static_cast<ULONG>(std::min<size_t>(wanted - got, ULONG_MAX / 2));
            ULONG read = 0;
            const HRESULT result = stream_->Read(dest.data() + got, piece, &read);
            if (FAILED(result)) {
                return false;
            }
            got += read;
            if (read == 0 || result == S_FALSE) {
                break;
            }
        }
        return true;
    }

    std::string Key() const override { return StreamFiles::kName; }

private:
    IStream* stream_;
    uint64_t size_;
};

} // namespace

StreamFiles::StreamFiles(IStream* stream) : stream_(stream) { stream_->AddRef(); }

StreamFiles::~StreamFiles() { stream_->Release(); }

std::unique_ptr<ByteSource> StreamFiles::OpenRead(const std::string& path)
{
    STATSTG stat{};
    if (path != kName || FAILED(stream_->Stat(&stat, STATFLAG_NONAME))) {
        return nullptr;
    }
    return std::make_unique<StreamSource>(stream_, stat.cbSize.QuadPart);
}

std::optional<std::string> StreamFiles::KeyOf(const std::string& path)
{
    if (path != kName) {
        return std::nullopt;
    }
    // The same key StreamSource::Key gives, so the stream compares equal to itself.
    return std::string(kName);
}

} // namespace tamberlin::thumbnails
