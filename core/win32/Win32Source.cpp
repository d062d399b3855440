// Inputs read by position through the Win32 API: files, and the reads of a
// whole drive once widened to its sectors (DeviceSource.cpp).
#include "core/win32/Win32Source.h"

#include <climits>

#include "core/win32/SystemError.h"

namespace tamberlin::win32 {

namespace {

class Win32Source final : public ByteSource {
public:
    Win32Source(HANDLE file, uint64_t size, std::string key, uint32_t sectorSize)
        : file_(file), size_(size), key_(std::move(key)), sectorSize_(sectorSize)
    {
    }

    uint64_t Size() const override { return size_; }
    std::string Key() const override { return key_; }
    uint32_t SectorSize() const override { return sectorSize_; }

    bool ReadAt(uint64_t pos, std::span<uint8_t> dest, size_t& got) override
    {
        return ReadAtOffset(file_.get(), pos, dest, got);
    }

private:
    Handle file_;
    uint64_t size_;
    std::string key_;
    uint32_t sectorSize_;
};

} // namespace

std::string KeyFromInfo(const BY_HANDLE_FILE_INFORMATION& info)
{
    return std::to_string(info.dwVolumeSerialNumber) + ":" +
           std::to_string((uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow);
}

Handle OpenForAttributes(const std::wstring& path)
{
    return Handle(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

bool ReadAtOffset(HANDLE file, uint64_t pos, std::span<uint8_t> dest, size_t& got)
{
    got = 0;
    while (got < dest.size()) {
        const uint64_t at = pos + got;
        // Offsets go to the system as signed 64-bit numbers.
        if (at >= static_cast<uint64_t>(INT64_MAX)) {
            return true;
        }
        const size_t left = dest.size() - got;
        const DWORD ask = left < kLargestBlock ? static_cast<DWORD>(left) : kLargestBlock;
        OVERLAPPED where{};
        where.Offset = static_cast<DWORD>(at & 0xFFFFFFFFu);
        where.OffsetHigh = static_cast<DWORD>(at >> 32);
        DWORD n = 0;
        if (!ReadFile(file, dest.data() + got, ask, &n, &where)) {
            return GetLastError() == ERROR_HANDLE_EOF || Failing();
        }
        if (n == 0) {
            return true;
        }
        got += n;
    }
    return true;
}

std::unique_ptr<ByteSource> MakeSource(HANDLE file, uint64_t size, std::string key, uint32_t sectorSize)
{
    return std::make_unique<Win32Source>(file, size, std::move(key), sectorSize);
}

} // namespace tamberlin::win32
