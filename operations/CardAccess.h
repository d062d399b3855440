// A card's device that the user may not open, asked of the system's disk
// service instead: the desktop program and tamberlin-cli open cards the same
// way, each with the password question where its user sees it.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/files/FileSystem.h"
#include "core/Platform.h"

namespace tamberlin {

// How a device the user may not open is asked for instead.
using DiskServiceOpener = std::function<DiskServiceCard(const std::string& device)>;

// A file system whose card devices, when the user may not open them, are
// asked of the disk service; everything else is inner's. What the service
// said is kept for the message.
class CardAccess final : public FileSystem {
public:
    CardAccess(FileSystem& inner, DiskServiceOpener opener) : inner_(inner), opener_(std::move(opener)) {}

    // Set when the service was asked and gave no card.
    std::optional<DiskServiceCard>& ServiceAnswer() { return answer_; }

    OpenedCard OpenCard(const std::string& path) override;
    std::unique_ptr<ByteSource> OpenRead(const std::string& path) override { return inner_.OpenRead(path); }
    bool FolderLiesOn(const std::string& folder, const std::string& card) override
    {
        return inner_.FolderLiesOn(folder, card);
    }
    std::unique_ptr<ByteSink> Create(const std::string& path) override { return inner_.Create(path); }
    std::optional<std::string> KeyOf(const std::string& path) override { return inner_.KeyOf(path); }
    bool FileExists(const std::string& path) override { return inner_.FileExists(path); }
    bool MakeFolders(const std::string& path) override { return inner_.MakeFolders(path); }
    FolderContents ListFolder(const std::string& path) override { return inner_.ListFolder(path); }
    std::vector<bool> CommitTogether(std::span<ByteSink* const> sinks) override { return inner_.CommitTogether(sinks); }

private:
    FileSystem& inner_;
    DiskServiceOpener opener_;
    std::optional<DiskServiceCard> answer_;
};

} // namespace tamberlin
