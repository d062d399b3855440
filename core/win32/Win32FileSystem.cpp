// The disk, through the Win32 API: inputs read by position, outputs written
// to a hidden temporary file beside their target, marked to vanish with
// their last handle until they are complete and put in place, and folder
// listings. Paths arrive as UTF-8 and go to the system as UTF-16.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "core/files/Paths.h"
#include "core/Platform.h"
#include "core/Sectors.h"
#include "core/win32/DeviceTree.h"
#include "core/win32/Handle.h"
#include "core/win32/SystemError.h"
#include "core/win32/UnfinishedOutputs.h"
#include "core/win32/WideText.h"
#include "core/win32/Windows.h"

namespace tamberlin {

namespace {

using win32::Handle;

// The largest block one ReadFile or WriteFile call moves: its count is 32-bit.
constexpr DWORD kLargestBlock = 1u << 30;

// Other programs may read, write or even delete an input while it is open,
// as on Linux: holding a file must not block a camera tool or a backup.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A file by its volume and its number there, which every name of it shares.
std::string KeyFromInfo(const BY_HANDLE_FILE_INFORMATION& info)
{
    return std::to_string(info.dwVolumeSerialNumber) + ":" +
           std::to_string((uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow);
}

// Opens what is at path for its attributes only: folders too, and a link's
// target rather than the link.
Handle OpenForAttributes(const std::wstring& path)
{
    return Handle(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

// Reads up to dest.size() bytes at pos, fewer only at the end of the file.
// A handle opened for synchronous use moves its file pointer past them.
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
            return GetLastError() == ERROR_HANDLE_EOF || win32::Failing();
        }
        if (n == 0) {
            return true;
        }
        got += n;
    }
    return true;
}

class Win32Source final : public ByteSource {
public:
    Win32Source(HANDLE file, uint64_t size, std::string key, uint32_t sectorSize = kSectorSize)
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

// The name a temporary file gets: hidden, and short whatever the target's
// name, so that it fits wherever the target fits.
std::wstring TemporaryName(std::mt19937_64& random)
{
    constexpr wchar_t digits[] = L"0123456789abcdef";
    std::wstring name = L".tamberlin-";
    uint64_t bits = random();
    for (int i = 0; i < 16; ++i, bits >>= 4) {
        name += digits[bits & 0xF];
    }
    return name + L".tmp";
}

class Win32Sink final : public ByteSink {
public:
    static std::unique_ptr<Win32Sink> Create(const std::string& target)
    {
        // The temporary file goes in the target's own folder, found from the
        // full path: "C:IMG.JPG" is in drive C's current folder, not in
        // this process's.
        const std::optional<std::wstring> given = win32::SystemPath(target);
        if (!given) {
            return nullptr;
        }
        std::wstring full(MAX_PATH, L'\0');
        for (;;) {
            const DWORD length =
                GetFullPathNameW(given->c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
            if (length == 0) {
                win32::Failing();
                return nullptr;
            }
            if (length < full.size()) {
                full.resize(length);
                break;
            }
            full.resize(length);
        }
        const size_t separator = full.find_last_of(L"\\/");
        if (separator == std::wstring::npos || separator + 1 == full.size()) {
            return nullptr; // a folder or a drive, not a file
        }
        std::random_device seed;
        std::mt19937_64 random((uint64_t{seed()} << 32) ^ seed() ^ GetCurrentProcessId());
        for (int attempt = 0; attempt < 16; ++attempt) {
            std::wstring temp = full.substr(0, separator + 1) + TemporaryName(random);
            // DELETE, to be marked for removal and renamed by handle; others
            // may read it but not write it while it is being made. Read
            // through its own handle, since a file marked for removal opens
            // no more.
            const HANDLE file = CreateFileW(
                temp.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED, nullptr);
            if (file != INVALID_HANDLE_VALUE) {
                auto sink = std::unique_ptr<Win32Sink>(new Win32Sink(file, std::move(temp), *given));
                if (!sink->Start()) {
                    win32::Failing();
                    return nullptr;
                }
                return sink;
            }
            if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) {
                win32::Failing();
                break;
            }
        }
        return nullptr;
    }

    ~Win32Sink() override
    {
        win32::MarkFinished(this);
        if (!committed_) {
            // Marked for removal, the file goes with its handle; where the
            // file system could not mark it, it is removed by name.
            file_.Close();
            if (!removeOnClose_) {
                DeleteFileW(temp_.c_str());
            }
        }
    }
    Win32Sink(const Win32Sink&) = delete;
    Win32Sink& operator=(const Win32Sink&) = delete;

    bool Write(std::span<const uint8_t> bytes) override
    {
        size_t done = 0;
        while (done < bytes.size()) {
            const size_t left = bytes.size() - done;
            const DWORD ask = left < kLargestBlock ? static_cast<DWORD>(left) : kLargestBlock;
            DWORD n = 0;
            if (!WriteFile(file_.get(), bytes.data() + done, ask, &n, nullptr)) {
                return win32::Failing();
            }
            if (n == 0) {
                ReportIoFailure({IoProblem::DeviceFailed, {}});
                return false;
            }
            done += n;
        }
        synced_ = false;
        return true;
    }

    bool Reserve(uint64_t bytes) override
    {
        // Room set aside up front, where the file system can: a disk too
        // small says so before anything is copied. Any other refusal (the
        // call is not everywhere) means only that the file grows as written.
        FILE_ALLOCATION_INFO allocation{};
        allocation.AllocationSize.QuadPart = static_cast<LONGLONG>(bytes > INT64_MAX ? INT64_MAX : bytes);
        if (SetFileInformationByHandle(file_.get(), FileAllocationInfo, &allocation, sizeof allocation)) {
            return true;
        }
        const DWORD error = GetLastError();
        return (error != ERROR_DISK_FULL && error != ERROR_HANDLE_DISK_FULL && error != ERROR_FILE_TOO_LARGE) ||
               win32::Failing();
    }

    bool Sync() override
    {
        // A card that fails at write-back fails here, while the earlier
        // file is still whole.
        synced_ = FlushFileBuffers(file_.get()) != 0 || win32::Failing();
        return synced_;
    }

    bool Commit() override
    {
        // On the disk before the file is named, also for a caller that
        // did not sync first.
        if (!synced_ && !Sync()) {
            return false;
        }
        DWORD error = 0;
        const bool placed = MoveTo(target_, MOVEFILE_REPLACE_EXISTING, error);
        if (!placed) {
            ReportIoFailure(win32::FailureOf(error));
        }
        win32::MarkFinished(this);
        file_.Close();
        return placed;
    }

    NewFileCommit CommitNew(const std::string& path) override
    {
        // The temporary file's folder is the target's, made absolute: the
        // target may have been named relative to the working folder.
        const std::optional<std::wstring> name = win32::Wide(SplitPath(path).name);
        const size_t separator = temp_.find_last_of(L"\\/");
        if (!name || name->empty() || separator == std::wstring::npos) {
            ReportIoFailure({IoProblem::Other, "not a file's name"});
            return NewFileCommit::Failed;
        }
        if (!synced_ && !Sync()) {
            return NewFileCommit::Failed;
        }
        // Without MOVEFILE_REPLACE_EXISTING the move fails on a name that
        // exists, whatever made it and when.
        DWORD error = 0;
        if (MoveTo(temp_.substr(0, separator + 1) + *name, 0, error)) {
            win32::MarkFinished(this);
            file_.Close();
            return NewFileCommit::Committed;
        }
        if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
            return NewFileCommit::NameTaken;
        }
        ReportIoFailure(win32::FailureOf(error));
        return NewFileCommit::Failed;
    }

    bool Truncate(uint64_t size) override
    {
        synced_ = false;
        LARGE_INTEGER at{};
        at.QuadPart = static_cast<LONGLONG>(size > INT64_MAX ? INT64_MAX : size);
        return (SetFilePointerEx(file_.get(), at, nullptr, FILE_BEGIN) && SetEndOfFile(file_.get())) ||
               win32::Failing();
    }

    bool ReadBack(uint64_t pos, std::span<uint8_t> dest, size_t& got) override
    {
        got = 0;
        LARGE_INTEGER here{};
        if (!file_.valid() || !SetFilePointerEx(file_.get(), LARGE_INTEGER{}, &here, FILE_CURRENT)) {
            return win32::Failing();
        }
        const bool read = ReadAtOffset(file_.get(), pos, dest, got);
        // The writes go on where they were.
        return (SetFilePointerEx(file_.get(), here, nullptr, FILE_BEGIN) || win32::Failing()) && read;
    }

private:
    // Gives the synced file the name wanted, where no interruption can come
    // between; flags may add MOVEFILE_REPLACE_EXISTING. On failure the file
    // keeps its hidden name and its removal on close, and error says why.
    bool MoveTo(const std::wstring& wanted, DWORD flags, DWORD& error)
    {
        return win32::WhileUninterrupted(this, [&] {
            if (removeOnClose_ && !win32::SetRemoveOnClose(file_.get(), false)) {
                error = GetLastError();
                return false;
            }
            FILE_BASIC_INFO basic{};
            basic.FileAttributes = FILE_ATTRIBUTE_ARCHIVE; // what a new file has: no longer hidden
            SetFileInformationByHandle(file_.get(), FileBasicInfo, &basic, sizeof basic);
            // Write-through: the new name is on the disk when the call
            // returns, as the bytes are.
            if (!MoveFileExW(temp_.c_str(), wanted.c_str(), flags | MOVEFILE_WRITE_THROUGH)) {
                error = GetLastError();
                basic.FileAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
                SetFileInformationByHandle(file_.get(), FileBasicInfo, &basic, sizeof basic);
                if (removeOnClose_) {
                    win32::SetRemoveOnClose(file_.get(), true);
                }
                return false;
            }
            committed_ = true;
            return true;
        });
    }

private:
    Win32Sink(HANDLE file, std::wstring temp, std::wstring target)
        : file_(file), temp_(std::move(temp)), target_(std::move(target))
    {
    }

    // Marks the file to vanish with its handle, so that not even a killed
    // process leaves it, and tells the console handler about it.
    bool Start()
    {
        removeOnClose_ = win32::SetRemoveOnClose(file_.get(), true);
        return win32::MarkUnfinished(this, file_.get());
    }

    Handle file_;
    std::wstring temp_;
    std::wstring target_;
    bool removeOnClose_ = false;
    bool committed_ = false;
    bool synced_ = false; // nothing written since the last Sync
};

bool IsLink(DWORD attributes, DWORD reparseTag)
{
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
           (reparseTag == IO_REPARSE_TAG_SYMLINK || reparseTag == IO_REPARSE_TAG_MOUNT_POINT);
}

EntryKind KindOfAttributes(DWORD attributes)
{
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EntryKind::Folder : EntryKind::File;
}

// What a link leads to, following it to the end; Link when it leads nowhere.
EntryKind KindOfTarget(const std::wstring& path)
{
    const Handle target = OpenForAttributes(path);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!target.valid() || !GetFileInformationByHandle(target.get(), &info)) {
        return EntryKind::Link;
    }
    return KindOfAttributes(info.dwFileAttributes);
}

class Win32FileSystem final : public FileSystem {
public:
    std::unique_ptr<ByteSource> OpenRead(const std::string& path) override
    {
        const std::optional<std::wstring> name = win32::SystemPath(path);
        if (!name || name->empty()) {
            return nullptr;
        }
        // Without backup semantics a folder cannot be opened; a device or a
        // pipe can, and is refused by its type, before anything is read
        // (a pipe's reader would wait for a writer).
        Handle file(CreateFileW(name->c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
        if (!file.valid() || GetFileType(file.get()) != FILE_TYPE_DISK) {
            return nullptr;
        }
        BY_HANDLE_FILE_INFORMATION info{};
        LARGE_INTEGER size{};
        if (!GetFileInformationByHandle(file.get(), &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
            !GetFileSizeEx(file.get(), &size) || size.QuadPart < 0) {
            return nullptr;
        }
        return std::make_unique<Win32Source>(file.Release(), static_cast<uint64_t>(size.QuadPart), KeyFromInfo(info));
    }

    OpenedCard OpenCard(const std::string& path) override
    {
        return win32::IsDevicePath(path) ? win32::OpenDevice(path) : FileSystem::OpenCard(path);
    }

    bool FolderLiesOn(const std::string& folder, const std::string& card) override
    {
        return win32::FolderLiesOn(folder, card);
    }

    std::unique_ptr<ByteSink> Create(const std::string& path) override { return Win32Sink::Create(path); }

    std::optional<std::string> KeyOf(const std::string& path) override
    {
        const std::optional<std::wstring> name = win32::SystemPath(path);
        if (!name) {
            return std::nullopt;
        }
        const Handle file = OpenForAttributes(*name);
        BY_HANDLE_FILE_INFORMATION info{};
        if (!file.valid() || !GetFileInformationByHandle(file.get(), &info)) {
            return std::nullopt;
        }
        return KeyFromInfo(info);
    }

    bool FileExists(const std::string& path) override
    {
        const std::optional<std::wstring> name = win32::SystemPath(path);
        if (!name || name->empty()) {
            return false;
        }
        const DWORD attributes = GetFileAttributesW(name->c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    }

    bool MakeFolders(const std::string& path) override
    {
        if (path.empty()) {
            return true;
        }
        const std::optional<std::wstring> name = win32::SystemPath(path);
        if (!name) {
            return false;
        }
        const DWORD attributes = GetFileAttributesW(name->c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES) {
            return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        }
        const std::string parent(SplitPath(path).folder);
        if (parent != path && !parent.empty() && !MakeFolders(parent)) {
            return false;
        }
        return CreateDirectoryW(name->c_str(), nullptr) != FALSE || GetLastError() == ERROR_ALREADY_EXISTS ||
               win32::Failing();
    }

    FolderContents ListFolder(const std::string& path) override
    {
        FolderContents contents;
        const std::optional<std::wstring> folder = win32::SystemPath(path);
        const std::optional<std::wstring> pattern = win32::SystemPath(JoinPath(path, "*"));
        const DWORD attributes = folder ? GetFileAttributesW(folder->c_str()) : INVALID_FILE_ATTRIBUTES;
        if (!pattern || attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            contents.failure = Outcome::FileNotFound;
            return contents;
        }
        WIN32_FIND_DATAW found{};
        const HANDLE search = FindFirstFileExW(pattern->c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                               nullptr, FIND_FIRST_EX_LARGE_FETCH);
        if (search == INVALID_HANDLE_VALUE) {
            // The root of an empty drive has no "." to find.
            if (GetLastError() != ERROR_FILE_NOT_FOUND) {
                contents.failure = Outcome::FileNotFound;
            }
            return contents;
        }
        do {
            const std::wstring_view name = found.cFileName;
            if (name == L"." || name == L"..") {
                continue;
            }
            FolderEntry listed{win32::Utf8(name), KindOfAttributes(found.dwFileAttributes), EntryKind::Other};
            listed.Target = listed.Kind;
            if (IsLink(found.dwFileAttributes, found.dwReserved0)) {
                listed.Kind = EntryKind::Link;
                if (const auto full = win32::SystemPath(JoinPath(path, listed.Name))) {
                    listed.Target = KindOfTarget(*full);
                } else {
                    listed.Target = EntryKind::Link;
                }
            }
            contents.entries.push_back(std::move(listed));
        } while (FindNextFileW(search, &found));
        if (GetLastError() != ERROR_NO_MORE_FILES) {
            contents.failure = Outcome::ReadError;
        }
        FindClose(search);
        return contents;
    }
};

} // namespace

namespace {

// A whole drive or disk, which the system reads only in whole sectors at
// sector offsets: any other read is widened to whole sectors through a
// buffer of its own, so that callers may read anywhere, as from a file.
class Win32DeviceSource final : public ByteSource {
public:
    Win32DeviceSource(HANDLE file, uint64_t size, std::string key, uint32_t sectorSize)
        : inner_(file, size, std::move(key), sectorSize), sector_(sectorSize), storage_(kBounce + kAlignment)
    {
    }

    uint64_t Size() const override { return inner_.Size(); }
    std::string Key() const override { return inner_.Key(); }
    uint32_t SectorSize() const override { return sector_; }

    bool ReadAt(uint64_t pos, std::span<uint8_t> dest, size_t& got) override
    {
        got = 0;
        const uint64_t size = inner_.Size();
        while (got < dest.size()) {
            const uint64_t at = pos + got;
            if (at >= size) {
                return true;
            }
            const uint64_t wanted = std::min<uint64_t>(dest.size() - got, size - at);
            uint8_t* into = dest.data() + got;
            if (at % sector_ == 0 && wanted % sector_ == 0 && reinterpret_cast<uintptr_t>(into) % kAlignment == 0) {
                size_t read = 0;
                const bool ok = inner_.ReadAt(at, {into, static_cast<size_t>(wanted)}, read);
                got += read;
                return ok;
            }
            const uint64_t start = RoundDown(at, sector_);
            const uint64_t skip = at - start;
            const uint64_t whole = RoundUp(skip + wanted, sector_);
            const auto span = static_cast<size_t>(std::min<uint64_t>(whole, kBounce));
            uint8_t* bounce = Aligned();
            size_t read = 0;
            if (!inner_.ReadAt(start, {bounce, span}, read)) {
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

    Win32Source inner_;
    uint32_t sector_;
    std::vector<uint8_t> storage_;
};

} // namespace

std::unique_ptr<ByteSource> win32::MakeDeviceSource(void* handle, uint64_t size, std::string key, uint32_t sectorSize)
{
    return std::make_unique<Win32DeviceSource>(static_cast<HANDLE>(handle), size, std::move(key), sectorSize);
}

FileSystem& RealFileSystem()
{
    static Win32FileSystem fs;
    return fs;
}

} // namespace tamberlin
