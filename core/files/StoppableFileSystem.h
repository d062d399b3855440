// A file system that can be told to stop: from then on every read and write
// through it fails, so that the operation in progress ends at once as on a
// failing disk, with its unfinished output removed and nothing else
// touched. The desktop program stops work this way when the user closes a
// window while it runs.
#pragma once

#include <atomic>

#include "core/files/FileSystem.h"

namespace tamberlin {

class StoppableFileSystem final : public FileSystem {
public:
    explicit StoppableFileSystem(FileSystem& inner) : inner_(inner) {}

    // From any thread.
    void Stop() { stopped_ = true; }
    bool Stopped() const { return stopped_; }

    std::unique_ptr<ByteSource> OpenRead(const std::string& path) override;
    OpenedCard OpenCard(const std::string& path) override;
    bool FolderLiesOn(const std::string& folder, const std::string& card) override
    {
        return inner_.FolderLiesOn(folder, card);
    }
    std::unique_ptr<ByteSink> Create(const std::string& path) override;
    std::optional<std::string> KeyOf(const std::string& path) override { return inner_.KeyOf(path); }
    bool FileExists(const std::string& path) override { return inner_.FileExists(path); }
    bool MakeFolders(const std::string& path) override { return !stopped_ && inner_.MakeFolders(path); }
    FolderContents ListFolder(const std::string& path) override;
    std::vector<bool> CommitTogether(std::span<ByteSink* const> sinks) override;

private:
    FileSystem& inner_;
    std::atomic<bool> stopped_ = false;
};

} // namespace tamberlin
