#include "support/MemoryFileSystem.h"

#include <algorithm>
#include <cstring>

#include "core/files/Paths.h"

namespace tamberlin::test {

namespace {

class MemorySource final : public ByteSource {
public:
    MemorySource(std::string key, std::shared_ptr<const MemoryFileSystem::Bytes> bytes)
        : key_(std::move(key)), bytes_(std::move(bytes))
    {
    }
    uint64_t Size() const override { return bytes_->size(); }
    std::string Key() const override { return key_; }
    bool ReadAt(uint64_t pos, std::span<uint8_t> dest, size_t& got) override
    {
        got = 0;
        if (pos < bytes_->size()) {
            got = static_cast<size_t>(std::min<uint64_t>(dest.size(), bytes_->size() - pos));
            std::memcpy(dest.data(), bytes_->data() + pos, got);
        }
        return true;
    }

private:
    std::string key_;
    std::shared_ptr<const MemoryFileSystem::Bytes> bytes_;
};

class MemorySink final : public ByteSink {
public:
    MemorySink(MemoryFileSystem& fs, std::string path) : fs_(fs), path_(std::move(path)) {}
    bool Write(std::span<const uint8_t> bytes) override
    {
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
        synced_ = false;
        return true;
    }
    bool Sync() override
    {
        synced_ = true;
        return true;
    }
    // A disk keeps only what reached it: committing bytes that were never
    // synced fails, so that a test of any operation that forgets the wait
    // for the device fails too.
    bool Commit() override
    {
        if (!synced_) {
            return false;
        }
        fs_.Put(path_, std::move(bytes_));
        return true;
    }
    NewFileCommit CommitNew(const std::string& path) override
    {
        if (fs_.Has(path)) {
            return NewFileCommit::NameTaken;
        }
        fs_.Put(path, std::move(bytes_));
        return NewFileCommit::Committed;
    }
    bool Truncate(uint64_t size) override
    {
        if (size > bytes_.size()) {
            return false;
        }
        bytes_.resize(static_cast<size_t>(size));
        return true;
    }
    bool ReadBack(uint64_t pos, std::span<uint8_t> dest, size_t& got) override
    {
        got = pos < bytes_.size() ? static_cast<size_t>(std::min<uint64_t>(dest.size(), bytes_.size() - pos)) : 0;
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(pos < bytes_.size() ? pos : 0), got, dest.begin());
        return true;
    }

private:
    MemoryFileSystem& fs_;
    std::string path_;
    MemoryFileSystem::Bytes bytes_;
    bool synced_ = false;
};

// One spelling per path, as the platform reads them: on Windows '/' and '\\'
// both separate.
std::string Native(const std::string& path) { return WithNativeSeparators(path); }

} // namespace

void MemoryFileSystem::Put(const std::string& path, Bytes bytes)
{
    files_[Native(path)] = std::make_shared<const Bytes>(std::move(bytes));
}

void MemoryFileSystem::Remove(const std::string& path) { files_.erase(Native(path)); }

bool MemoryFileSystem::Has(const std::string& path) const { return files_.count(Native(path)) != 0; }

const MemoryFileSystem::Bytes& MemoryFileSystem::Get(const std::string& path) const
{
    static const Bytes empty;
    const auto it = files_.find(Native(path));
    return it == files_.end() ? empty : *it->second;
}

std::unique_ptr<ByteSource> MemoryFileSystem::OpenRead(const std::string& path)
{
    const auto it = files_.find(Native(path));
    if (it == files_.end()) {
        return nullptr;
    }
    return std::make_unique<MemorySource>(it->first, it->second);
}

std::unique_ptr<ByteSink> MemoryFileSystem::Create(const std::string& path)
{
    return std::make_unique<MemorySink>(*this, path);
}

void MemoryFileSystem::PlaceFolderOn(const std::string& folder, const std::string& cardPath)
{
    onCards_.insert({std::string(TrimTrailingSeparators(folder)), cardPath});
}

bool MemoryFileSystem::FolderLiesOn(const std::string& folder, const std::string& card)
{
    const std::string path(TrimTrailingSeparators(folder));
    return std::any_of(onCards_.begin(), onCards_.end(), [&](const auto& placed) {
        const std::string& on = placed.first;
        return placed.second == card &&
               (path == on ||
                (path.size() > on.size() && path.compare(0, on.size(), on) == 0 && IsPathSeparator(path[on.size()])));
    });
}

std::optional<std::string> MemoryFileSystem::KeyOf(const std::string& path)
{
    if (!Has(path)) {
        return std::nullopt;
    }
    return Native(path);
}

bool MemoryFileSystem::FileExists(const std::string& path) { return Has(path); }

bool MemoryFileSystem::MakeFolders(const std::string& path)
{
    folders_.insert(std::string(TrimTrailingSeparators(Native(path))));
    return true;
}

FolderContents MemoryFileSystem::ListFolder(const std::string& path)
{
    const std::string folder(TrimTrailingSeparators(Native(path)));
    const std::string prefix = folder.size() == 1 && IsPathSeparator(folder[0]) ? folder : folder + kPathSeparator;
    FolderContents contents;
    auto add = [&](std::string_view under, bool isFile) {
        if (under.empty()) {
            return;
        }
        const size_t separator = under.find_first_of(kPathSeparators);
        const EntryKind kind = isFile && separator == std::string_view::npos ? EntryKind::File : EntryKind::Folder;
        const std::string name(under.substr(0, separator));
        const bool listed = std::any_of(contents.entries.begin(), contents.entries.end(),
                                        [&](const FolderEntry& entry) { return entry.Name == name; });
        if (!listed) {
            contents.entries.push_back({name, kind, kind});
        }
    };
    bool exists = folders_.count(folder) != 0;
    for (const auto& [file, bytes] : files_) {
        if (file.compare(0, prefix.size(), prefix) == 0) {
            exists = true;
            add(std::string_view(file).substr(prefix.size()), true);
        }
    }
    for (const std::string& made : folders_) {
        if (made.compare(0, prefix.size(), prefix) == 0) {
            add(std::string_view(made).substr(prefix.size()), false);
        }
    }
    if (!exists) {
        contents.failure = Outcome::FileNotFound;
    }
    return contents;
}

} // namespace tamberlin::test
