// The outputs on the disk, through the Win32 API: written under a hidden
// name in the target's folder, and renamed there, written through, once
// their bytes are on the device; the console handler (UnfinishedOutputs.h)
// removes any it interrupts.
#include "core/win32/Win32Sink.h"

#include <climits>
#include <cstdint>
#include <optional>
#include <random>

#include "core/files/Paths.h"
#include "core/win32/Handle.h"
#include "core/win32/SystemError.h"
#include "core/win32/UnfinishedOutputs.h"
#include "core/win32/WideText.h"
#include "core/win32/Win32Source.h"
#include "core/win32/Windows.h"

namespace tamberlin::win32 {

namespace {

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

// The absolute form of a system path: "C:IMG.JPG" is in drive C's current
// folder, not in this process's. Nothing when the system cannot tell (a
// failure is reported).
std::optional<std::wstring> FullPath(const std::wstring& given)
{
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetFullPathNameW(given.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0) {
            Failing();
            return std::nullopt;
        }
        if (length < full.size()) {
            full.resize(length);
            return full;
        }
        full.resize(length);
    }
}

class Win32Sink final : public ByteSink {
public:
    static std::unique_ptr<Win32Sink> Create(const std::string& target)
    {
        // The temporary file goes in the target's own folder, found from the
        // full path.
        const std::optional<std::wstring> given = SystemPath(target);
        if (!given) {
            return nullptr;
        }
        const std::optional<std::wstring> full = FullPath(*given);
        if (!full) {
            return nullptr;
        }
        const size_t separator = full->find_last_of(L"\\/");
        if (separator == std::wstring::npos || separator + 1 == full->size()) {
            return nullptr; // a folder or a drive, not a file
        }
        std::random_device seed;
        std::mt19937_64 random((uint64_t{seed()} << 32) ^ seed() ^ GetCurrentProcessId());
        for (int attempt = 0; attempt < 16; ++attempt) {
            std::wstring temp = full->substr(0, separator + 1) + TemporaryName(random);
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
                    Failing();
                    return nullptr;
                }
                return sink;
            }
            if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) {
                Failing();
                break;
            }
        }
        return nullptr;
    }

    ~Win32Sink() override
    {
        MarkFinished(this);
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
                return Failing();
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
               Failing();
    }

    bool Sync() override
    {
        // A card that fails at write-back fails here, while the earlier
        // file is still whole.
        synced_ = FlushFileBuffers(file_.get()) != 0 || Failing();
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
            ReportIoFailure(FailureOf(error));
        }
        MarkFinished(this);
        file_.Close();
        return placed;
    }

    NewFileCommit CommitNew(const std::string& path) override
    {
        // The temporary file's folder is the target's, made absolute: the
        // target may have been named relative to the working folder.
        const std::optional<std::wstring> name = Wide(SplitPath(path).name);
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
            MarkFinished(this);
            file_.Close();
            return NewFileCommit::Committed;
        }
        if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
            return NewFileCommit::NameTaken;
        }
        ReportIoFailure(FailureOf(error));
        return NewFileCommit::Failed;
    }

    bool Truncate(uint64_t size) override
    {
        synced_ = false;
        LARGE_INTEGER at{};
        at.QuadPart = static_cast<LONGLONG>(size > INT64_MAX ? INT64_MAX : size);
        return (SetFilePointerEx(file_.get(), at, nullptr, FILE_BEGIN) && SetEndOfFile(file_.get())) || Failing();
    }

    bool ReadBack(uint64_t pos, std::span<uint8_t> dest, size_t& got) override
    {
        got = 0;
        LARGE_INTEGER here{};
        if (!file_.valid() || !SetFilePointerEx(file_.get(), LARGE_INTEGER{}, &here, FILE_CURRENT)) {
            return Failing();
        }
        const bool read = ReadAtOffset(file_.get(), pos, dest, got);
        // The writes go on where they were.
        return (SetFilePointerEx(file_.get(), here, nullptr, FILE_BEGIN) || Failing()) && read;
    }

private:
    // Gives the synced file the name wanted, where no interruption can come
    // between; flags may add MOVEFILE_REPLACE_EXISTING. On failure the file
    // keeps its hidden name and its removal on close, and error says why.
    bool MoveTo(const std::wstring& wanted, DWORD flags, DWORD& error)
    {
        return WhileUninterrupted(this, [&] {
            if (removeOnClose_ && !SetRemoveOnClose(file_.get(), false)) {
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
                    SetRemoveOnClose(file_.get(), true);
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
        removeOnClose_ = SetRemoveOnClose(file_.get(), true);
        return MarkUnfinished(this, file_.get());
    }

    Handle file_;
    std::wstring temp_;
    std::wstring target_;
    bool removeOnClose_ = false;
    bool committed_ = false;
    bool synced_ = false; // nothing written since the last Sync
};

} // namespace

std::unique_ptr<ByteSink> CreateSink(const std::string& target) { return Win32Sink::Create(target); }

} // namespace tamberlin::win32
