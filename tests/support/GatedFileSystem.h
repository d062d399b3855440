// A file system whose reads and folder listings wait at a gate until the
// test opens it: an operation that reads through it stands still in the
// middle of its work, as on a card that has stopped answering, for as long
// as the test likes.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "support/ForwardingFileSystem.h"

namespace tamberlin::test {

class GatedFileSystem final : public ForwardingFileSystem {
public:
    explicit GatedFileSystem(FileSystem& inner, uint64_t gateAt = 0) : ForwardingFileSystem(inner), gateAt_(gateAt) {}
    // Lets every waiting read through, and returns once they have left.
    ~GatedFileSystem() override
    {
        Open();
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return waiting_ == 0; });
    }

    void Open()
    {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    // True once a read is waiting at the gate.
    bool Waiting() const { return waiting_ > 0; }

    std::unique_ptr<ByteSource> OpenRead(const std::string& path) override
    {
        auto source = inner_.OpenRead(path);
        return source ? std::make_unique<Source>(*this, std::move(source)) : nullptr;
    }
    FolderContents ListFolder(const std::string& path) override
    {
        Pass();
        return inner_.ListFolder(path);
    }

private:
    class Source final : public ByteSource {
    public:
        Source(GatedFileSystem& fs, std::unique_ptr<ByteSource> inner) : fs_(fs), inner_(std::move(inner)) {}
        uint64_t Size() const override { return inner_->Size(); }
        std::string Key() const override { return inner_->Key(); }
        bool ReadAt(uint64_t pos, std::span<uint8_t> dest, size_t& got) override
        {
            if (pos >= fs_.gateAt_ || pos + dest.size() > fs_.gateAt_) {
                fs_.Pass();
            }
            return inner_->ReadAt(pos, dest, got);
        }

    private:
        GatedFileSystem& fs_;
        std::unique_ptr<ByteSource> inner_;
    };

    void Pass()
    {
        std::unique_lock lock(mutex_);
        ++waiting_;
        changed_.wait(lock, [this] { return open_; });
        --waiting_;
        changed_.notify_all();
    }

    uint64_t gateAt_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
    std::atomic<int> waiting_ = 0;
};

} // namespace tamberlin::test
