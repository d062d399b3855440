// The listing of a folder on the disk through the Win32 API, in one large
// fetch; only a link's target costs a call of its own. Names come back as
// UTF-8 (WideText.h).
#include "core/win32/ListFolder.h"

#include <optional>
#include <string_view>

#include "core/files/Paths.h"
#include "core/win32/Handle.h"
#include "core/win32/WideText.h"
#include "core/win32/Win32Source.h"
#include "core/win32/Windows.h"

namespace tamberlin::win32 {

namespace {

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

} // namespace

FolderContents ListFolder(const std::string& path)
{
    FolderContents contents;
    const std::optional<std::wstring> folder = SystemPath(path);
    const std::optional<std::wstring> pattern = SystemPath(JoinPath(path, "*"));
    const DWORD attributes = folder ? GetFileAttributesW(folder->c_str()) : INVALID_FILE_ATTRIBUTES;
    if (!pattern || attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        contents.failure = Outcome::FileNotFound;
        return contents;
    }
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileExW(pattern->c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                           FIND_FIRST_EX_LARGE_FETCH);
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
        FolderEntry listed{Utf8(name), KindOfAttributes(found.dwFileAttributes), EntryKind::Other};
        listed.Target = listed.Kind;
        if (IsLink(found.dwFileAttributes, found.dwReserved0)) {
            listed.Kind = EntryKind::Link;
            if (const auto full = SystemPath(JoinPath(path, listed.Name))) {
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

} // namespace tamberlin::win32
