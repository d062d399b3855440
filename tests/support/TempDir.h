// A private folder for one test, removed with everything in it afterwards.
// Paths are the library's (UTF-8 on Windows), joined with the platform's
// separator.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/files/Paths.h"
#include "support/TestPlatform.h"

namespace tamberlin::test {

class TempDir {
public:
    TempDir() : path_(MakeTempFolder()) {}
    ~TempDir()
    {
        std::error_code ignored;
        // Make unreadable or read-only leftovers removable first.
        for (auto it = std::filesystem::recursive_directory_iterator(FsPath(path_), ignored);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add | std::filesystem::perm_options::nofollow,
                                         ignored);
        }
        std::filesystem::remove_all(FsPath(path_), ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return JoinPath(path_, name); }

    // Names in the folder, for checking that nothing was left behind.
    std::vector<std::string> Names() const;

private:
    std::string path_;
};

// The names in a folder, sorted.
inline std::vector<std::string> NamesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(FsPath(folder))) {
        names.push_back(FromFsPath(entry.path().filename()));
    }
    std::sort(names.begin(), names.end());
    return names;
}

inline std::vector<std::string> TempDir::Names() const { return NamesIn(path_); }

// The texts as the NULL-terminated array of C strings that exec takes; they
// must outlive it.
inline std::vector<char*> CStrings(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    for (std::string& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(FsPath(path), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(FsPath(path), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool Exists(const std::string& path)
{
    std::error_code ignored;
    return std::filesystem::exists(std::filesystem::symlink_status(FsPath(path), ignored));
}

inline bool NewFolder(const std::string& path) { return std::filesystem::create_directory(FsPath(path)); }

inline void RemoveFile(const std::string& path)
{
    std::error_code ignored;
    std::filesystem::remove(FsPath(path), ignored);
}

} // namespace tamberlin::test
