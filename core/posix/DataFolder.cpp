// The user's data folder, as the XDG base-directory rules place it.
#include <cstdlib>
#include <string>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/files/Paths.h"
#include "core/Platform.h"

namespace tamberlin {

namespace {

std::string HomeFolder()
{
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        return home;
    }
    if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr) {
        return entry->pw_dir;
    }
    return "/tmp";
}

} // namespace

std::string UserDataFolder()
{
    // A relative XDG_DATA_HOME is invalid and must be ignored.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') {
        return std::string(TrimTrailingSeparators(xdg));
    }
    return JoinPath(TrimTrailingSeparators(HomeFolder()), ".local/share");
}

std::string UserPicturesFolder()
{
    // Where the desktop's own folders are named in the user's language,
    // this is the English name: the folder is used only when it exists.
    const std::string folder = JoinPath(TrimTrailingSeparators(HomeFolder()), "Pictures");
    struct stat status {};
    return ::stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) ? folder : std::string();
}

} // namespace tamberlin
