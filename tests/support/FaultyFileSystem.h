// A file system that fails where a test says: a write at a chosen byte, the
// wait for an output's bytes to reach the device (as a card that fails at
// write-back does), the final step that puts an output in place, a read at a chosen byte, the
// opening of an input (as a file without read permission does, even for
// root, who can read any file on disk), or a folder's listing part-way (as
// a failing card does). It wraps another one (the disk, or memory), so that
// the real clean-up of the real sink is what the test observes. Each fault
// gives the reason a real disk would: a card whose lock switch is on
// refuses new files, a full disk refuses bytes, a failing one its reads and
// the wait for its writes.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/files/FileSystem.h"
#include "core/files/IoFailure.h"

namespace tamberlin::test {

// Reports why, as a real file system does where a call fails; false.
inline bool FailsWith(IoProblem problem)
{
    ReportIoFailure({problem, {}});
    return false;
}

struct Faults {
    std::optional<uint64_t> failWriteAt{};  // the output byte at which writing fails
    bool failCommit = false;                // putting the output in place fails
    bool failSync = false;                  // the output's bytes do not reach the device
    bool failCreate = false;                // the output cannot be started
    bool failReserve = false;               // the disk cannot set room aside for the output
    std::optional<uint64_t> failReadAt{};   // a read that reaches this input byte fails
    bool failOpen = false;                  // inputs cannot be opened
    std::optional<std::string> onlyFile{};  // when set, the input faults touch this path only
    std::optional<size_t> listFailsAfter{}; // a folder's listing fails after this many names
    // Byte ranges [first, second) of the input that cannot be read, as bad
    // sectors of a card: any read that touches one fails whole, every time.
    std::vector<std::pair<uint64_t, uint64_t>> badRanges{};
    uint32_t sectorSize = 512; // what a card opened through it says

    static Faults WriteFailsAt(uint64_t byte) { return {.failWriteAt = byte}; }
    static Faults CommitFails() { return {.failCommit = true}; }
    static Faults SyncFails() { return {.failSync = true}; }
    static Faults CreateFails() { return {.failCreate = true}; }
    static Faults ReserveFails() { return {.failReserve = true}; }
    static Faults ReadFailsAt(uint64_t byte) { return {.failReadAt = byte}; }
    static Faults Unreadable(std::string path) { return {.failOpen = true, .onlyFile = std::move(path)}; }
    static Faults BadRanges(std::vector<std::pair<uint64_t, uint64_t>> ranges)
    {
        return {.badRanges = std::move(ranges)};
    }
    static Faults ListingFailsAfter(size_t names) { return {.listFailsAfter = names}; }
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
        return Wrapped(inner_.OpenRead(path), touched);
    }
    OpenedCard OpenCard(const std::string& path) override
    {
        const bool touched = !faults_.onlyFile || *faults_.onlyFile == path;
        if (touched && faults_.failOpen) {
            return {nullptr, CardFailure::NotAllowed};
        }
        OpenedCard card = inner_.OpenCard(path);
        card.source = Wrapped(std::move(card.source), touched);
        return card;
    }
    bool FolderLiesOn(const std::string& folder, const std::string& card) override
    {
        return inner_.FolderLiesOn(folder, card);
    }
    // Reads that failed, and reads in all, since the file system was made:
    // how hard a card was tried.
    size_t FailedReads() const { return counts_.failed; }
    size_t Reads() const { return counts_.all; }
    std::unique_ptr<ByteSink> Create(const std::string& path) override
    {
        if (faults_.failCreate) {
            FailsWith(IoProblem::ReadOnly);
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
            FailsWith(IoProblem::DeviceFailed);
            return std::vector<bool>(sinks.size(), false);
        }
        std::vector<ByteSink*> inner;
        for (ByteSink* sink : sinks) {
            inner.push_back(static_cast<Sink*>(sink)->Inner());
        }
        return inner_.CommitTogether(inner);
    }

private:
    struct Counts {
        size_t failed = 0;
        size_t all = 0;
    };

    class Source final : public ByteSource {
    public:
        Source(std::unique_ptr<ByteSource> inner, const Faults& faults, Counts& counts)
            : inner_(std::move(inner)), faults_(faults), counts_(counts)
        {
        }
        uint64_t Size() const override { return inner_->Size(); }
        std::string Key() const override { return inner_->Key(); }
        uint32_t SectorSize() const override { return faults_.sectorSize; }
        bool ReadAt(uint64_t pos, std::span<uint8_t> dest, size_t& got) override
        {
            ++counts_.all;
            const uint64_t end = pos + dest.size();
            bool bad = faults_.failReadAt && pos <= *faults_.failReadAt && *faults_.failReadAt < end;
            for (const auto& [first, last] : faults_.badRanges) {
                bad = bad || (first < end && pos < last);
            }
            if (bad) {
                ++counts_.failed;
                got = 0;
                return FailsWith(IoProblem::DeviceFailed);
            }
            return inner_->ReadAt(pos, dest, got);
        }

    private:
        std::unique_ptr<ByteSource> inner_;
        const Faults& faults_;
        Counts& counts_;
    };

    std::unique_ptr<ByteSource> Wrapped(std::unique_ptr<ByteSource> source, bool touched)
    {
        if (source == nullptr || !touched || (!faults_.failReadAt && faults_.badRanges.empty())) {
            return source;
        }
        return std::make_unique<Source>(std::move(source), faults_, counts_);
    }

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
                return FailsWith(IoProblem::DiskFull);
            }
            written_ += bytes.size();
            return inner_->Write(bytes);
        }
        bool Reserve(uint64_t bytes) override
        {
            return faults_.failReserve ? FailsWith(IoProblem::DiskFull) : inner_->Reserve(bytes);
        }
        bool Sync() override { return faults_.failSync ? FailsWith(IoProblem::DeviceFailed) : inner_->Sync(); }
        bool Commit() override { return faults_.failCommit ? FailsWith(IoProblem::DeviceFailed) : inner_->Commit(); }
        ByteSink* Inner() const { return inner_.get(); }
        NewFileCommit CommitNew(const std::string& path) override
        {
            if (faults_.failSync || faults_.failCommit) {
                FailsWith(IoProblem::DeviceFailed);
                return NewFileCommit::Failed;
            }
            return inner_->CommitNew(path);
        }
        bool Truncate(uint64_t size) override
        {
            written_ = std::min(written_, size);
            return inner_->Truncate(size);
        }
        bool ReadBack(uint64_t pos, std::span<uint8_t> dest, size_t& got) override
        {
            return inner_->ReadBack(pos, dest, got);
        }

    private:
        std::unique_ptr<ByteSink> inner_;
        Faults faults_;
        uint64_t written_ = 0;
    };

    FileSystem& inner_;
    Faults faults_;
    Counts counts_;
};

} // namespace tamberlin::test
