#include "core/CamfFile.h"

#include <cstdlib>

#include <pwd.h>
#include <unistd.h>

#include "core/Paths.h"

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

std::string DefaultCamfFile()
{
    std::string data;
    // A relative XDG_DATA_HOME is invalid and must be ignored.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') {
        data = xdg;
    } else {
        data = JoinPath(TrimTrailingSeparators(HomeFolder()), ".local/share");
    }
    return JoinPath(JoinPath(TrimTrailingSeparators(data), "tamberlin"), "X3F.CMF");
}

} // namespace tamberlin
