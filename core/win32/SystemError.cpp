#include "core/win32/SystemError.h"

#include "core/win32/WideText.h"

namespace tamberlin::win32 {

IoFailure FailureOf(DWORD error)
{
    switch (error) {
    case ERROR_WRITE_PROTECT:
        return {IoProblem::ReadOnly, {}};
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return {IoProblem::NoPermission, {}};
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_NOT_ENOUGH_QUOTA:
        return {IoProblem::DiskFull, {}};
    case ERROR_FILE_TOO_LARGE:
        return {IoProblem::FileTooLarge, {}};
    case ERROR_CRC:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_NOT_READY:
    case ERROR_DEV_NOT_EXIST:
        return {IoProblem::DeviceFailed, {}};
    case ERROR_PATH_NOT_FOUND:
    case ERROR_FILE_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
        return {IoProblem::FolderMissing, {}};
    default:
        break;
    }
    wchar_t* text = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring words = length != 0 && text != nullptr ? std::wstring(text, length) : std::wstring();
    LocalFree(text);
    // The system's messages end in a full stop and a line break.
    while (!words.empty() && (words.back() == L'\n' || words.back() == L'\r' || words.back() == L'.')) {
        words.pop_back();
    }
    return {IoProblem::Other, Utf8(words)};
}

bool Failing()
{
    const DWORD error = GetLastError();
    ReportIoFailure(FailureOf(error));
    SetLastError(error);
    return false;
}

} // namespace tamberlin::win32
