#include "core/files/StoppableFileSystem.h"

namespace tamberlin {

namespace {

class StoppableSource final : public ByteSource {
public:
    StoppableSource(std::unique_ptr<ByteSource> inner, const std::atomic<bool>& stopped)
        : inner_(std::move(inner)), stopped_(stopped)
    {
    }
    uint64_t Size() const override { return inner_->Size(); }
    std::string Key() const override { return inner_->Key(); }
    uint32_t SectorSize() const override { return inner_->SectorSize(); }
    void WillRead(uint64_t pos, uint64_t count) override { inner_->WillRead(pos, count); }
    bool ReadAt(uint64_t pos, std::span<uint8_t> dest, size_t& got) override
    {
        got = 0;
        return !stopped_ && inner_->ReadAt(pos, dest, got);
    }

private:
    std::unique_ptr<ByteSource> inner_;
    const std::atomic<bool>& stopped_;
};

class StoppableSink final : public ByteSink {
public:
    StoppableSink(std::unique_ptr<ByteSink> inner, const std::atomic<bool>& stopped)
        : inner_(std::move(inner)), stopped_(stopped)
    {
    }
    bool Write(std::span<const uint8_t> bytes) override { return !stopped_ && inner_->Write(bytes); }
    bool Reserve(uint64_t bytes) override { return !stopped_ && inner_->Reserve(bytes); }
    bool Sync() override { return !stopped_ && inner_->Sync(); }
    bool Commit() override { return !stopped_ && inner_->Commit(); }
    NewFileCommit CommitNew(const std::string& path) override
    {
        return stopped_ ? NewFileCommit::Failed : inner_->CommitNew(path);
    }
    bool Truncate(uint64_t size) override { return !stopped_ && inner_->Truncate(size); }
    bool ReadBack(uint64_t pos, std::span<uint8_t> dest, size_t& got) override
    {
        got = 0;
        return !stopped_ && inner_->ReadBack(pos, dest, got);
    }

    ByteSink* Inner() const { return inner_.get(); }

private:
    std::unique_ptr<ByteSink> inner_;
    const std::atomic<bool>& stopped_;
};

} // namespace

std::unique_ptr<ByteSource> StoppableFileSystem::OpenRead(const std::string& path)
{
    auto source = stopped_ ? nullptr : inner_.OpenRead(path);
    return source ? std::make_unique<StoppableSource>(std::move(source), stopped_) : nullptr;
}

OpenedCard StoppableFileSystem::OpenCard(const std::string& path)
{
    if (stopped_) {
        return {nullptr, CardFailure::Missing};
    }
    OpenedCard card = inner_.OpenCard(path);
    if (card.source != nullptr) {
        card.source = std::make_unique<StoppableSource>(std::move(card.source), stopped_);
    }
    return card;
}

FolderContents StoppableFileSystem::ListFolder(const std::string& path)
{
    if (stopped_) {
        FolderContents nothing;
        nothing.failure = Outcome::ReadError;
        return nothing;
    }
    return inner_.ListFolder(path);
}

std::unique_ptr<ByteSink> StoppableFileSystem::Create(const std::string& path)
{
    auto sink = stopped_ ? nullptr : inner_.Create(path);
    return sink ? std::make_unique<StoppableSink>(std::move(sink), stopped_) : nullptr;
}

std::vector<bool> StoppableFileSystem::CommitTogether(std::span<ByteSink* const> sinks)
{
    if (stopped_) {
        return std::vector<bool>(sinks.size(), false);
    }
    std::vector<ByteSink*> inner;
    for (ByteSink* sink : sinks) {
        inner.push_back(static_cast<StoppableSink*>(sink)->Inner());
    }
    return inner_.CommitTogether(inner);
}

} // namespace tamberlin
