// The disk, through the Win32 API: the file system the programs pass to the
// library, gathering the inputs (Win32Source.h), the outputs
// (Win32Sink.h), the folder listings (ListFolder.h) and the drives
// (DeviceTree.h); the small questions about a name are answered here. Paths
// arrive as UTF-8 and go to the system as UTF-16.
#include <optional>
#include <string>

#include "core/files/Paths.h"
#include "core/Platform.h"
#include "core/win32/DeviceTree.h"
#include "core/win32/Handle.h"
#include "core/win32/ListFolder.h"
#include "core/win32/SystemError.h"
#include "core/win32/WideText.h"
#include "core/win32/Win32Sink.h"
#include "core/win32/Win32Source.h"
#include "core/win32/Windows.h"

namespace tamberlin {

namespace {

using win32::Handle;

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
        Handle file(CreateFileW(name->c_str(), GENERIC_READ, win32::kShareAll, nullptr, OPEN_EXISTING,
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
        return win32::MakeSource(file.Release(), static_cast<uint64_t>(size.QuadPart), win32::KeyFromInfo(info));
    }

    OpenedCard OpenCard(const std::string& path) override
    {
        return win32::IsDevicePath(path) ? win32::OpenDevice(path) : FileSystem::OpenCard(path);
    }

    bool FolderLiesOn(const std::string& folder, const std::string& card) override
    {
        return win32::FolderLiesOn(folder, card);
    }

    std::unique_ptr<ByteSink> Create(const std::string& path) override { return win32::CreateSink(path); }

    std::optional<std::string> KeyOf(const std::string& path) override
    {
        const std::optional<std::wstring> name = win32::SystemPath(path);
        if (!name) {
            return std::nullopt;
        }
        const Handle file = win32::OpenForAttributes(*name);
        BY_HANDLE_FILE_INFORMATION info{};
        if (!file.valid() || !GetFileInformationByHandle(file.get(), &info)) {
            return std::nullopt;
        }
        return win32::KeyFromInfo(info);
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

    FolderContents ListFolder(const std::string& path) override { return win32::ListFolder(path); }
};

} // namespace

FileSystem& RealFileSystem()
{
    static Win32FileSystem fs;
    return fs;
}

} // namespace tamberlin
