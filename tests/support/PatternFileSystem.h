// Files as large as a test likes, held in no memory: each is one pattern of
// bytes repeated to its size, so that a test can hand an operation a file of
// gigabytes. Every other path goes to the file system it wraps; the test can
// see how often outputs were started and how much was read.
#pragma once

#include <algorithm>
#include <cstring>
#include <map>

#include "support/ForwardingFileSystem.h"
#include "support/X3FBuilder.h"

namespace tamberlin::test {

class PatternFileSystem final : public ForwardingFileSystem {
public:
    explicit PatternFileSystem(FileSystem& inner) : ForwardingFileSystem(inner) {}

    // A file at path of size bytes: pattern, again and again.
    void Put(const std::string& path, const Bytes& pattern, uint64_t size)
    {
        // Whole repeats of the pattern, in a piece long enough to be copied
        // quickly.
        Bytes piece;
        while (piece.size() < 65536) {
            piece.insert(piece.end(), pattern.begin(), pattern.end());
        }
        files_[path] = {std::move(piece), size};
    }

    size_t creates = 0;     // outputs started
    uint64_t reads = 0;     // calls to read, on every file
    uint64_t bytesRead = 0; // bytes they delivered

    std::unique_ptr<ByteSource> OpenRead(const std::string& path) override
    {
        const auto it = files_.find(path);
        if (it == files_.end()) {
            return inner_.OpenRead(path);
        }
        return std::make_unique<Source>(*this, path, it->second);
    }
    std::unique_ptr<ByteSink> Create(const std::string& path) override
    {
        ++creates;
        return inner_.Create(path);
    }
    std::optional<std::string> KeyOf(const std::string& path) override
    {
        return files_.count(path) != 0 ? std::optional<std::string>(path) : inner_.KeyOf(path);
    }
    bool FileExists(const std::string& path) override { return files_.count(path) != 0 || inner_.FileExists(path); }

private:
    struct File {
        Bytes pattern;
        uint64_t size;
    };

    class Source final : public ByteSource {
    public:
        Source(PatternFileSystem& fs, std::string key, const File& file) : fs_(fs), key_(std::move(key)), file_(file) {}
        uint64_t Size() const override { return file_.size; }
        std::string Key() const override { return key_; }
        bool ReadAt(uint64_t pos, std::span<uint8_t> dest, size_t& got) override
        {
            ++fs_.reads;
            got = pos < file_.size ? static_cast<size_t>(std::min<uint64_t>(dest.size(), file_.size - pos)) : 0;
            const Bytes& pattern = file_.pattern;
            for (size_t i = 0; i < got;) {
                const size_t at = static_cast<size_t>((pos + i) % pattern.size());
                const size_t run = std::min(got - i, pattern.size() - at);
                std::memcpy(dest.data() + i, pattern.data() + at, run);
                i += run;
            }
            fs_.bytesRead += got;
            return true;
        }

    private:
        PatternFileSystem& fs_;
        std::string key_;
        File file_;
    };

    std::map<std::string, File> files_;
};

} // namespace tamberlin::test
