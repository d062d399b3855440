// An output on the disk: a new file beside its target, named only when its
// bytes are on the device. The file system makes them, and commits several
// together (CommitTogether) sharing the waits. Internal to core/posix/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>

#include "core/files/FileSystem.h"
#include "core/posix/UnfinishedOutputs.h"

namespace tamberlin::posix {

// Where the file system can make a file without a name, it has none until
// it is complete, so that no ending of the process, a kill included, leaves
// anything behind; elsewhere it has a hidden temporary name
// (UnfinishedOutputs.h). Commit waits for the device twice: for the bytes
// before the file takes the target's name, so that the name never shows
// bytes still on their way, and for the folder after.
class PosixSink final : public ByteSink {
public:
    // An output for target, without a name when unnamed allows it and the
    // file system can; the target's folder is cleaned of leftovers first,
    // once per cleaned. Null when it cannot be made (a failure is reported).
    static std::unique_ptr<PosixSink> Create(const std::string& target, bool unnamed, CleanedFolders& cleaned);

    ~PosixSink() override;
    PosixSink(const PosixSink&) = delete;
    PosixSink& operator=(const PosixSink&) = delete;

    bool Write(std::span<const uint8_t> bytes) override;
    bool Reserve(uint64_t bytes) override;
    bool Sync() override;
    bool Commit() override;
    bool CommitUnsynced() override { return fd_ >= 0 && PlaceWritten(); }
    NewFileCommit CommitNew(const std::string& path) override;
    bool Truncate(uint64_t size) override;
    bool ReadBack(uint64_t pos, std::span<uint8_t> dest, size_t& got) override;

    // What CommitTogether needs to share the waits among sinks.
    int Descriptor() const { return fd_; }
    dev_t Device() const { return device_; }
    ino_t FolderInode() const { return folderInode_; }
    int Folder() const { return folder_; }
    void Synced() { synced_ = true; }

    // Gives the synced bytes the target's name, without waiting for the
    // folder to reach the device.
    bool Place() { return synced_ && PlaceWritten(); }
    // The same, synced or not.
    bool PlaceWritten();

    // Waits until the folder's names are on the device. A file system that
    // cannot sync a folder (some network and FUSE ones) is taken at its word.
    static bool SyncFolder(int folder);

private:
    PosixSink(int folder, const struct stat& folderStat, std::string name);

    // Sends what was written to the disk in the background, a few
    // megabytes at a time, so that the sync before the commit finds little
    // left to do: a rescue writes one file after another while it reads the
    // card, and each must be on the disk before its line is printed.
    void StartWriteback();

    // Gives the bytes a hidden name with make, which says whether the name
    // was made; another name is tried when it was taken.
    template <typename Make> bool MakeHiddenName(Make make);

    // The bytes have their lasting name: nothing is left to remove, and the
    // file is done with.
    void Named();
    void Unname();

    // Links the unnamed file in: straight at the target's name when that is
    // free, which leaves nothing to rename; else at a hidden name, from which
    // Place renames it over the target.
    bool LinkUnnamed();
    bool LinkAt(const std::string& name);

    int folder_;
    dev_t device_;
    ino_t folderInode_;
    std::string name_; // the target's, in folder_
    int fd_ = -1;
    std::string temp_; // the hidden name the bytes have, if any
    int mark_ = -1;
    bool synced_ = false;
    uint64_t written_ = 0;
    uint64_t kicked_ = 0;
};

// FileSystem::CommitTogether for sinks all of this file system: one wait for
// the bytes per device and one for the names per folder, with the same
// result for each as Sync and Commit on it alone.
std::vector<bool> CommitTogether(std::span<PosixSink* const> sinks);

} // namespace tamberlin::posix
