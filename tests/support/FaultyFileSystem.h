// A file system that fails where a test says: a write at a chosen byte, the
// wait for an output's bytes to reach the device (as a card that fails at
// write-back does), the final step that puts an output in place, a read at a chosen byte, the
// opening of an input (as a file without read permission does, even for
// root, who can read any file on disk), or a folder's listing part-way (as
// a failing card does). It wraps another one (the disk, or memory), so that
// the real clean-up of the real sink is what the test observes.
#pragma once

#include <optional>
#include <string>

#include "core/FileSystem.h"

namespace tamberlin::test {

struct Faults {
    std::optional<uint64_t> failWriteAt;  // the output byte at which writing fails
    bool failCommit = false;              // putting the output in place fails
    bool failSync = false;                // the output's bytes do not reach the device
    bool failCreate = false;              // the output cannot be started
    bool failReserve = false;             // the disk cannot set room aside for the output
    std::optional<uint64_t> failReadAt;   // a read that reaches this input byte fails
    bool failOpen = false;                // inputs cannot be opened
    std::optional<std::string> onlyFile;  // when set, the input faults touch this path only
    std::optional<size_t> listFailsAfter; // a folder's listing fails after this many names

    static Faults WriteFailsAt(uint64_t byte)
    {
        Faults f;
        f.failWriteAt = byte;
        return f;
    }
    static Faults CommitFails()
    {
        Faults f;
        f.failCommit = true;
        return f;
    }
    static Faults SyncFails()
    {
        Faults f;
        f.failSync = true;
        return f;
    }
    static Faults CreateFails()
    {
        Faults f;
        f.failCreate = true;
        return f;
    }
    static Faults ReserveFails()
    {
        Faults f;
        f.failReserve = true;
        return f;
    }
    static Faults ReadFailsAt(uint64_t byte)
    {
        Faults f;
        f.failReadAt = byte;
        return f;
    }
    static Faults Unreadable(std::string path)
    {
        Faults f;
        f.failOpen = true;
        f.onlyFile = std::move(path);
        return f;
    }
    static Faults ListingFailsAfter(size_t names)
    {
        Faults f;
        f.listFailsAfter = names;
        return f;
    }
};

class FaultyFileSystem final : public FileSystem {
public:
    FaultyFileSystem(FileSystem& inner, Faults faults) : inner_(inner), faults_(faults) {}

    std::unique_ptr<ByteSource> OpenRead(const std::string& path) override
    {
        const bool touched = !faults_.onlyFile || *faults_.onlyFile == path;
        if (touched && faults_.failOpen) {
            return nullptr;
        }
        auto source = inner_.OpenRead(path);
        if (source == nullptr || !faults_.failReadAt || !touched) {
            return source;
        }
        return std::make_unique<Source>(std::move(source), *faults_.failReadAt);
    }
    std::unique_ptr<ByteSink> Create(const std::string& path) override
    {
        if (faults_.failCreate) {
            return nullptr;
        }
        auto sink = inner_.Create(path);
        if (sink == nullptr) {
            return sink;
        }
        return std::make_unique<Sink>(std::move(sink), faults_);
    }
    std::optional<std::string> KeyOf(const std::string& path) override { return inner_.KeyOf(path); }
    bool FileExists(const std::string& path) override { return inner_.FileExists(path); }
    bool MakeFolders(const std::string& path) override { return inner_.MakeFolders(path); }
    FolderContents ListFolder(const std::string& path) override
    {
        FolderContents contents = inner_.ListFolder(path);
        if (faults_.listFailsAfter && !contents.failure && contents.entries.size() > *faults_.listFailsAfter) {
            contents.entries.resize(*faults_.listFailsAfter);
            contents.failure = Outcome::ReadError;
        }
        return contents;
    }
    std::vector<bool> CommitTogether(std::span<ByteSink* const> sinks) override
    {
        if (faults_.failSync || faults_.failCommit) {
            return std::vector<bool>(sinks.size(), false);
        }
        std::vector<ByteSink*> inner;
        for (ByteSink* sink : sinks) {
            inner.push_back(static_cast<Sink*>(sink)->Inner());
        }
        return inner_.CommitTogether(inner);
    }

private:
    class Source final : public ByteSource {
    public:
        Source(std::unique_ptr<ByteSource> inner, uint64_t failAt) : inner_(std::move(inner)), failAt_(failAt) {}
        uint64_t Size() const override { return inner_->Size(); }
        std::string Key() const override { return inner_->Key(); }
        bool ReadAt(uint64_t pos, std::span<uint8_t> dest, size_t& got) override
        {
            if (pos <= failAt_ && failAt_ < pos + dest.size()) {
                got = 0;
                return false;
            }
            return inner_->ReadAt(pos, dest, got);
        }

    private:
        std::unique_ptr<ByteSource> inner_;
        uint64_t failAt_;
    };

    class Sink final : public ByteSink {
    public:
        Sink(std::unique_ptr<ByteSink> inner, Faults faults) : inner_(std::move(inner)), faults_(faults) {}
        bool Write(std::span<const uint8_t> bytes) override
        {
            if (faults_.failWriteAt && *faults_.failWriteAt < written_ + bytes.size()) {
                const auto before =
                    static_cast<size_t>(*faults_.failWriteAt - std::min(*faults_.failWriteAt, written_));
                if (before > 0) {
                    inner_->Write(bytes.first(before)); // a partial write, as a full disk gives
                }
                written_ += before;
                return false;
            }
            written_ += bytes.size();
            return inner_->Write(bytes);
        }
        bool Reserve(uint64_t bytes) override { return !faults_.failReserve && inner_->Reserve(bytes); }
        bool Sync() override { return !faults_.failSync && inner_->Sync(); }
        bool Commit() override { return !faults_.failCommit && inner_->Commit(); }
        ByteSink* Inner() const { return inner_.get(); }

    private:
        std::unique_ptr<ByteSink> inner_;
        Faults faults_;
        uint64_t written_ = 0;
    };

    FileSystem& inner_;
    Faults faults_;
};

} // namespace tamberlin::test
