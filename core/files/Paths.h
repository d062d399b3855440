// How paths are taken apart and put together: the one place that knows the
// platform's separator. Paths are byte strings (UTF-8 on Windows, whatever
// the file system holds elsewhere); nothing here touches the disk.
#pragma once

#include <string>
#include <string_view>

namespace tamberlin {

// What JoinPath puts between a folder and a name, and what ends a path's
// components: '/' here; on Windows '\\', where '/' separates as well.
#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
inline constexpr std::string_view kPathSeparators = "\\/";
#else
inline constexpr char kPathSeparator = '/';
inline constexpr std::string_view kPathSeparators = "/";
#endif

constexpr bool IsPathSeparator(char c) { return kPathSeparators.find(c) != std::string_view::npos; }

// The folder, one separator and the name, whatever the folder ends with:
// "/" and "A.X3F" give "//A.X3F", the name the batch window's record and
// its caption show. Callers that want no doubled separator trim the folder
// first.
std::string JoinPath(std::string_view folder, std::string_view name);

// A path cut at its last separator. folder is what precedes it: empty when
// the path has no separator (a name in the working folder), the separator
// itself when it is the path's first character (a name in the root). name is
// what follows it, the whole path when there is none. On Windows a drive
// ("C:") is a folder too: "C:IMG.X3F" is IMG.X3F in C:.
struct PathParts {
    std::string_view folder;
    std::string_view name;
};
PathParts SplitPath(std::string_view path);

// The last component of a path: what follows its last separator, or the
// whole path when it has none.
inline std::string_view LastPathComponent(std::string_view path) { return SplitPath(path).name; }

// The path as the platform writes it, for showing: on Windows with '\\'
// wherever '/' was written; elsewhere as it is.
std::string WithNativeSeparators(std::string_view path);

// The path without separators at its end; a path of separators only (the
// root) keeps its first one.
std::string_view TrimTrailingSeparators(std::string_view path);

} // namespace tamberlin
