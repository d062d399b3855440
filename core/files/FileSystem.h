// Where bytes come from and go to. The library reaches files only through
// these interfaces: the disk is one implementation (the platform folder,
// core/posix/), memory another (the tests and fuzzers), and a wrapper can
// make either fail byte by byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/Outcome.h"
#include "core/Sectors.h"

namespace tamberlin {

// An opened file, read at explicit positions. Reading never changes it.
class ByteSource {
public:
    virtual ~ByteSource() = default;

    // Size in bytes when it was opened.
    virtual uint64_t Size() const = 0;

    // Reads up to dest.size() bytes at pos into dest and sets got. Fewer bytes
    // than asked only at the end of the file. Returns false on an I/O error.
    virtual bool ReadAt(uint64_t pos, std::span<uint8_t> dest, size_t& got) = 0;

    // What makes this file the same as another path (device and inode on
    // disk); compared with FileSystem::KeyOf to refuse writing over an input.
    virtual std::string Key() const = 0;

    // The unit in which the medium reads and fails: a device's logical
    // sector size, kSectorSize for a file. A power of two.
    virtual uint32_t SectorSize() const { return kSectorSize; }

    // A hint that the bytes [pos, pos + count) will be read next: the
    // platform may start reading them while the caller works on what it
    // has. Reads nothing itself, and may do nothing.
    virtual void WillRead(uint64_t /*pos*/, uint64_t /*count*/) {}
};

// How committing a new file under a name that must not exist yet went.
enum class NewFileCommit {
    Committed, // the bytes are at the name
    NameTaken, // something is at the name already, and stays as it was; the
               // sink is still uncommitted and may be committed under another
    Failed,    // the bytes could not be put anywhere
};

// A new file that becomes visible at its path only when committed, and is
// then on the device: a power cut after Commit keeps it whole. Until then
// whatever was at the path stays as it was; dropping an uncommitted sink
// leaves no trace, also when a signal or a kill ends the process.
class ByteSink {
public:
    virtual ~ByteSink() = default;

    // Appends bytes. Returns false when they could not be written.
    virtual bool Write(std::span<const uint8_t> bytes) = 0;

    // Sets room aside for a file of this many bytes, where the file system
    // can; false only when it certainly cannot hold them.
    virtual bool Reserve(uint64_t) { return true; }

    // Waits until the bytes written so far are on the device, not merely
    // handed to it: a failing card reports a full or broken medium only
    // here. False when they are not; the sink is then good for nothing but
    // dropping.
    virtual bool Sync() = 0;

    // Puts the synced bytes at the path, replacing what was there, and waits
    // until the new name is on the device too. Only bytes synced by Sync are
    // sure to be kept: written after it, they may be lost. False when any
    // step failed; then nothing of the sink is left, and what was at the
    // path is still there, except when the last wait failed, after the new
    // file had taken the name.
    virtual bool Commit() = 0;

    // Puts the bytes at the path as Commit does, replacing what was there,
    // but without waiting for the device: for a file that another program
    // reads at once and then removes (a thumbnail handed to the desktop's
    // thumbnail factory), which a power cut may cost but never leaves half
    // written. A file system that cannot put a file in place without the
    // waits makes them.
    virtual bool CommitUnsynced() { return Sync() && Commit(); }

    // Puts the bytes at path, a name in the folder of the path the sink was
    // created for, only when nothing at all is there: never replaces a file,
    // also when another program makes one there at the same moment. Each
    // name is tried once, atomically. Like Commit, it waits for the bytes
    // (syncing first when the caller has not) and then for the new name to
    // be on the device.
    virtual NewFileCommit CommitNew(const std::string& path) = 0;

    // Cuts the bytes written so far back to the first size of them (size is
    // at most what was written); later writes go on from there.
    virtual bool Truncate(uint64_t size) = 0;

    // Reads bytes written so far back, as ByteSource::ReadAt reads a file:
    // for a caller that compares them with a file already there before it
    // commits. Writes go on where they were. False when the read failed.
    virtual bool ReadBack(uint64_t pos, std::span<uint8_t> dest, size_t& got) = 0;
};

// What a name in a folder is.
enum class EntryKind { File, Folder, Link, Other };

struct FolderEntry {
    std::string Name;
    EntryKind Kind = EntryKind::Other; // the name itself: a symbolic link is a Link
    // What the name leads to: Kind itself, except for a link, where it is the
    // kind of the link's final target, or Link when it leads nowhere.
    EntryKind Target = EntryKind::Other;
};

// The names in one folder, "." and ".." left out, in no particular order.
struct FolderContents {
    std::vector<FolderEntry> entries;
    // FileNotFound when the folder cannot be opened; ReadError when reading
    // it failed part-way, and entries then holds the names read before.
    std::optional<Outcome> failure;
};

// Why a card could not be opened (FileSystem::OpenCard).
enum class CardFailure {
    Missing,    // nothing at the path
    NotAllowed, // the user may not read it (a device of root and the disk group)
    NotACard,   // a folder, a pipe, or anything else that is not read by position
};

struct OpenedCard {
    std::unique_ptr<ByteSource> source; // nullptr when it could not be opened
    CardFailure failure = CardFailure::Missing;
};

class FileSystem {
public:
    virtual ~FileSystem() = default;

    // Opens an existing regular file for reading; nullptr when it cannot be
    // opened for any reason (missing, a folder, no access).
    virtual std::unique_ptr<ByteSource> OpenRead(const std::string& path) = 0;

    // Opens a card image (a regular file) or a whole device or partition
    // (/dev/sdb, /dev/mmcblk0p1, \\.\E:) for reading only, with its size and
    // sector size. Nothing is ever written through it. The other operations
    // open their inputs with OpenRead, which takes regular files only.
    virtual OpenedCard OpenCard(const std::string& path)
    {
        OpenedCard card{OpenRead(path), CardFailure::Missing};
        if (card.source == nullptr && FileExists(path)) {
            card.failure = CardFailure::NotACard;
        }
        return card;
    }

    // True when writing into folder (which need not exist yet: its nearest
    // existing parent counts) could change what card holds: the folder is on
    // the card's device, on another part of the same disk, or on a file
    // system backed by it, such as a loop device over a card image, or the
    // card's path cannot be looked at. A card image on an ordinary disk is
    // not changed by files written beside it.
    virtual bool FolderLiesOn(const std::string& folder, const std::string& card) = 0;

    // Starts a new file for path; nullptr when it cannot be created.
    virtual std::unique_ptr<ByteSink> Create(const std::string& path) = 0;

    // The identity of the file at path, if one is there (see ByteSource::Key).
    virtual std::optional<std::string> KeyOf(const std::string& path) = 0;

    // True when something that is not a folder exists at path.
    virtual bool FileExists(const std::string& path) = 0;

    // Creates the folder and any missing parents; true when it exists after.
    virtual bool MakeFolders(const std::string& path) = 0;

    // Every name in the folder, with its kind, in one pass: a caller that
    // needs several names of a folder asks once.
    virtual FolderContents ListFolder(const std::string& path) = 0;

    // Syncs and commits sinks that this file system created, with the same
    // result for each, in order, as Sync and then Commit on each one would
    // give; a platform that can wait for the device once for many files
    // (their bytes, then their names) does so. A batch of small files pays
    // one wait instead of one per file.
    virtual std::vector<bool> CommitTogether(std::span<ByteSink* const> sinks)
    {
        std::vector<bool> committed;
        committed.reserve(sinks.size());
        for (ByteSink* sink : sinks) {
            committed.push_back(sink->Sync() && sink->Commit());
        }
        return committed;
    }
};

} // namespace tamberlin
