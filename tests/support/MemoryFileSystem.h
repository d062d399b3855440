// Files held in memory, behind the same interface as the disk: the tests and
// fuzzers run the operations on byte buffers without touching the disk. Part
// of the test-support library, not of the product.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <vector>

#include "core/files/FileSystem.h"

namespace tamberlin::test {

// Paths are keys; a folder exists when a file lies under it or MakeFolders
// made it, and its listing holds the names of the files and folders right
// under it.
class MemoryFileSystem final : public FileSystem {
public:
    using Bytes = std::vector<uint8_t>;

    void Put(const std::string& path, Bytes bytes);
    void Remove(const std::string& path);
    bool Has(const std::string& path) const;
    // The bytes at path; empty when there is no such file.
    const Bytes& Get(const std::string& path) const;
    size_t FileCount() const { return files_.size(); }
    // From now on folder, and everything under it, lies on the card at
    // cardPath (FolderLiesOn).
    void PlaceFolderOn(const std::string& folder, const std::string& cardPath);

    std::unique_ptr<ByteSource> OpenRead(const std::string& path) override;
    bool FolderLiesOn(const std::string& folder, const std::string& card) override;
    std::unique_ptr<ByteSink> Create(const std::string& path) override;
    std::optional<std::string> KeyOf(const std::string& path) override;
    bool FileExists(const std::string& path) override;
    bool MakeFolders(const std::string& path) override;
    FolderContents ListFolder(const std::string& path) override;

private:
    // Sources keep the bytes they opened, as an open file does when the
    // file is replaced by a rename.
    std::map<std::string, std::shared_ptr<const Bytes>> files_;
    std::set<std::string> folders_;
    std::set<std::pair<std::string, std::string>> onCards_;
};

} // namespace tamberlin::test
