#include "core/files/Paths.h"

namespace tamberlin {

std::string JoinPath(std::string_view folder, std::string_view name)
{
    std::string path;
    path.reserve(folder.size() + 1 + name.size());
    path.append(folder);
    path += kPathSeparator;
    path.append(name);
    return path;
}

PathParts SplitPath(std::string_view path)
{
    const size_t separator = path.find_last_of(kPathSeparators);
    if (separator == std::string_view::npos) {
#ifdef _WIN32
        const bool drive = path.size() >= 2 && path[1] == ':' &&
                           ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
        if (drive) {
            return {path.substr(0, 2), path.substr(2)};
        }
#endif
        return {{}, path};
    }
    return {path.substr(0, separator == 0 ? 1 : separator), path.substr(separator + 1)};
}

std::string WithNativeSeparators(std::string_view path)
{
    std::string native(path);
    for (char& c : native) {
        if (IsPathSeparator(c)) {
            c = kPathSeparator;
        }
    }
    return native;
}

std::string_view TrimTrailingSeparators(std::string_view path)
{
    while (path.size() > 1 && IsPathSeparator(path.back())) {
        path.remove_suffix(1);
    }
    return path;
}

} // namespace tamberlin
