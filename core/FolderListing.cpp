#include "core/FolderListing.h"

#include "core/Paths.h"

#include <algorithm>
#include <cerrno>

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

namespace detail {
ReadFolderEntry readFolderEntry = ::readdir;
} // namespace detail

X3FNames ListX3FNames(const std::string& folder)
{
    X3FNames listing;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        listing.failure = Outcome::FileNotFound;
        return listing;
    }
    for (;;) {
        // readdir tells its end from its failure only through errno.
        errno = 0;
        const dirent* entry = detail::readFolderEntry(dir);
        if (entry == nullptr) {
            if (errno != 0) {
                listing.failure = Outcome::ReadError;
            }
            break;
        }
        const std::string name = entry->d_name;
        if (!HasX3FExtension(name)) {
            continue;
        }
        struct stat st {};
        const std::string path = JoinPath(folder, name);
        if (::stat(path.c_str(), &st) == 0 ? S_ISDIR(st.st_mode) : ::lstat(path.c_str(), &st) != 0) {
            continue; // a folder, or gone since the listing
        }
        listing.names.push_back(name);
    }
    ::closedir(dir);
    std::sort(listing.names.begin(), listing.names.end());
    return listing;
}

} // namespace tamberlin
