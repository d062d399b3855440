// File names between the toolkit's strings and std::filesystem: the bytes
// of a name stay as they are on Linux, and UTF-8 becomes UTF-16 on Windows.
#pragma once

#include <filesystem>
#include <string>

namespace tamberlin::ui {

inline std::filesystem::path ToPath(const std::string& name)
{
    return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

inline std::string FromPath(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// name as a whole path: one given relative to the folder the program runs
// in, as on a terminal, is read from there; without a trailing separator,
// as the folder lists show folders. As it is where that folder is unknown.
inline std::string WholePath(const std::string& name)
{
    std::error_code error;
    std::filesystem::path whole = std::filesystem::absolute(ToPath(name), error);
    if (error) {
        return name;
    }
    whole = whole.lexically_normal();
    if (!whole.has_filename() && whole.has_relative_path()) {
        whole = whole.parent_path();
    }
    return FromPath(whole);
}

} // namespace tamberlin::ui
