#include "core/Paths.h"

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
        return {{}, path};
    }
    return {path.substr(0, separator == 0 ? 1 : separator), path.substr(separator + 1)};
}

std::string_view TrimTrailingSeparators(std::string_view path)
{
    while (path.size() > 1 && IsPathSeparator(path.back())) {
        path.remove_suffix(1);
    }
    return path;
}

} // namespace tamberlin
