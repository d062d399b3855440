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

} // namespace tamberlin::ui
