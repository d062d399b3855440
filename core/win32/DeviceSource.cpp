// A whole drive or disk as a source: the system reads one only in whole
// sectors at sector offsets, so any other read is widened here. Uses the
// file source (Win32Source.h) for the reads themselves.
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/Sectors.h"
#include "core/win32/DeviceTree.h"
#include "core/win32/Win32Source.h"

namespace tamberlin::win32 {

namespace {

// Any read not in whole aligned sectors goes through a buffer of its own,
// so that callers may read anywhere, as from a file.
class DeviceSource final : public ByteSource {
public:
    DeviceSource(HANDLE file, uint64_t size, std::string key, uint32_t sectorSize)
        : inner_(MakeSource(file, size, std::move(key), sectorSize)), sector_(sectorSize),
          storage_(kBounce + kAlignment)
    {
    }

    uint64_t Size() const override { return inner_->Size(); }
    std::string Key() const override { return inner_->Key(); }
    uint32_t SectorSize() const override { return sector_; }

    bool ReadAt(uint64_t pos, std::span<uint8_t> dest, size_t& got) override
    {
        got = 0;
        const uint64_t size = inner_->Size();
        while (got < dest.size()) {
            const uint64_t at = pos + got;
            if (at >= size) {
                return true;
            }
            const uint64_t wanted = std::min<uint64_t>(dest.size() - got, size - at);
            uint8_t* into = dest.data() + got;
            if (at % sector_ == 0 && wanted % sector_ == 0 && reinterpret_cast<uintptr_t>(into) % kAlignment == 0) {
                size_t read = 0;
                const bool ok = inner_->ReadAt(at, {into, static_cast<size_t>(wanted)}, read);
                got += read;
                return ok;
            }
            const uint64_t start = RoundDown(at, sector_);
            const uint64_t skip = at - start;
            const uint64_t whole = RoundUp(skip + wanted, sector_);
            const auto span = static_cast<size_t>(std::min<uint64_t>(whole, kBounce));
            uint8_t* bounce = Aligned();
            size_t read = 0;
            if (!inner_->ReadAt(start, {bounce, span}, read)) {
                return false;
            }
            if (read <= skip) {
                return true; // the device's end
            }
            const auto usable = static_cast<size_t>(std::min<uint64_t>(read - skip, wanted));
            std::memcpy(into, bounce + skip, usable);
            got += usable;
            if (read < span) {
                return true;
            }
        }
        return true;
    }

private:
    static constexpr size_t kBounce = size_t{8} << 20; // a multiple of every sector size
    static constexpr size_t kAlignment = 4096;

    uint8_t* Aligned()
    {
        const auto address = reinterpret_cast<uintptr_t>(storage_.data());
        return storage_.data() + (kAlignment - address % kAlignment) % kAlignment;
    }

    std::unique_ptr<ByteSource> inner_;
    uint32_t sector_;
    std::vector<uint8_t> storage_;
};

} // namespace

std::unique_ptr<ByteSource> MakeDeviceSource(void* handle, uint64_t size, std::string key, uint32_t sectorSize)
{
    return std::make_unique<DeviceSource>(static_cast<HANDLE>(handle), size, std::move(key), sectorSize);
}

} // namespace tamberlin::win32
