// The photo Explorer hands a thumbnail provider: a stream, not a path. The
// preview is found in it as extraction finds it in a file, through a file
// system that knows this one file and reads it in place.
#pragma once

#include <objidl.h>

#include <memory>
#include <string>

#include "core/files/FileSystem.h"

namespace tamberlin::thumbnails {

class StreamFiles final : public FileSystem {
public:
    // The name the stream is opened by.
    static constexpr const char* kName = "stream.x3f";

    // Holds a reference to stream for as long as it lives.
    explicit StreamFiles(IStream* stream);
    ~StreamFiles() override;
    StreamFiles(const StreamFiles&) = delete;
    StreamFiles& operator=(const StreamFiles&) = delete;

    std::unique_ptr<ByteSource> OpenRead(const std::string& path) override;
    // Nothing else is there, and nothing is written.
    bool FolderLiesOn(const std::string&, const std::string&) override { return true; }
    std::unique_ptr<ByteSink> Create(const std::string&) override { return nullptr; }
    std::optional<std::string> KeyOf(const std::string& path) override;
    bool FileExists(const std::string& path) override { return path == kName; }
    bool MakeFolders(const std::string&) override { return false; }
    FolderContents ListFolder(const std::string&) override { return {{}, Outcome::FileNotFound}; }

private:
    IStream* stream_;
};

} // namespace tamberlin::thumbnails
