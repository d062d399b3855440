// The user's data folder: the roaming application data of the known-folder
// API (C:\Users\NAME\AppData\Roaming), which follows the user from one
// computer to another in a domain.
#include <string>

#include "core/files/Paths.h"
#include "core/Platform.h"
#include "core/win32/WideText.h"
#include "core/win32/Windows.h"

#include <shlobj.h>

namespace tamberlin {

std::string UserDataFolder()
{
    std::string folder;
    PWSTR path = nullptr;
    if (SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DONT_VERIFY, nullptr, &path) == S_OK) {
        folder = win32::Utf8(path);
    }
    CoTaskMemFree(path);
    // Without a profile (a service account): the temporary folder, as on
    // Linux without a home.
    if (folder.empty()) {
        wchar_t temp[MAX_PATH + 1] = {};
        const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
        folder = length > 0 && length <= MAX_PATH ? win32::Utf8(temp) : "C:\\";
    }
    return std::string(TrimTrailingSeparators(folder));
}

std::string UserPicturesFolder()
{
    std::string folder;
    PWSTR path = nullptr;
    if (SHGetKnownFolderPath(FOLDERID_Pictures, 0, nullptr, &path) == S_OK) {
        folder = win32::Utf8(path);
    }
    CoTaskMemFree(path);
    return std::string(TrimTrailingSeparators(folder));
}

} // namespace tamberlin
