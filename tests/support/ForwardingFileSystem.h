// A file system that hands everything to another one: the base of the test
// file systems that change one thing (a fault, a gate, a count) and leave
// the rest as the disk or memory does it.
#pragma once

#include "core/files/FileSystem.h"

namespace tamberlin::test {

// A sink that hands everything to another one, for the test sinks that
// change one step.
class ForwardingSink : public ByteSink {
public:
    explicit ForwardingSink(std::unique_ptr<ByteSink> inner) : inner_(std::move(inner)) {}

    bool Write(std::span<const uint8_t> bytes) override { return inner_->Write(bytes); }
    bool Reserve(uint64_t bytes) override { return inner_->Reserve(bytes); }
    bool Sync() override { return inner_->Sync(); }
    bool Commit() override { return inner_->Commit(); }
    NewFileCommit CommitNew(const std::string& path) override { return inner_->CommitNew(path); }
    bool Truncate(uint64_t size) override { return inner_->Truncate(size); }
    bool ReadBack(uint64_t pos, std::span<uint8_t> dest, size_t& got) override
    {
        return inner_->ReadBack(pos, dest, got);
    }

protected:
    std::unique_ptr<ByteSink> inner_;
};

class ForwardingFileSystem : public FileSystem {
public:
    explicit ForwardingFileSystem(FileSystem& inner) : inner_(inner) {}

    std::unique_ptr<ByteSource> OpenRead(const std::string& path) override { return inner_.OpenRead(path); }
    std::unique_ptr<ByteSink> Create(const std::string& path) override { return inner_.Create(path); }
    std::optional<std::string> KeyOf(const std::string& path) override { return inner_.KeyOf(path); }
    bool FileExists(const std::string& path) override { return inner_.FileExists(path); }
    bool MakeFolders(const std::string& path) override { return inner_.MakeFolders(path); }
    FolderContents ListFolder(const std::string& path) override { return inner_.ListFolder(path); }
    bool FolderLiesOn(const std::string& folder, const std::string& card) override
    {
        return inner_.FolderLiesOn(folder, card);
    }
    // Right only while Create gives the inner sinks themselves: a file
    // system that wraps them unwraps them here.
    std::vector<bool> CommitTogether(std::span<ByteSink* const> sinks) override { return inner_.CommitTogether(sinks); }

protected:
    FileSystem& inner_;
};

} // namespace tamberlin::test
