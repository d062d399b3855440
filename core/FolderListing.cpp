#include "core/FolderListing.h"

#include <algorithm>

#include <dirent.h>
#include <sys/stat.h>

namespace tamberlin {

bool HasX3FExtension(std::string_view name)
{
    const auto dot = name.find_last_of('.');
    if (dot == std::string_view::npos || name.size() - dot != 4) {
        return false;
    }
    auto lower = [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); };
    return lower(name[dot + 1]) == 'x' && name[dot + 2] == '3' && lower(name[dot + 3]) == 'f';
}

std::optional<std::vector<std::string>> ListX3FNames(const std::string& folder)
{
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return std::nullopt;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (!HasX3FExtension(name)) {
            continue;
        }
        struct stat st {};
        const std::string path = folder + "/" + name;
        if (::stat(path.c_str(), &st) == 0 ? S_ISDIR(st.st_mode) : ::lstat(path.c_str(), &st) != 0) {
            continue; // a folder, or gone since the listing
        }
        names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace tamberlin
