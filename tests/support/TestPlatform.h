// What the tests need from the platform beyond the library's own seam:
// private folders, files as the disk holds them, other processes. Written
// once per platform (posix/, win32/); POSIX-only means (mkdtemp, fork,
// posix_spawn, mkfifo, symlink, mounts) stay on the Linux side, and tests
// that need more of them live in tests/posix/.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tamberlin::test {

// How the programs end a line in a pipe or a file: "\r\n" on Windows.
extern const std::string_view kLineEnd;

// A card reader's device as the platform names one: "/dev/sdz" on Linux,
// "\\\\.\\Z:" on Windows.
extern const std::string_view kCardDevice;

// Whether a child's environment can move the user's data folder (Linux:
// XDG_DATA_HOME); where it cannot, tests leave the default place alone.
extern const bool kDataFolderFollowsEnvironment;

// A path the library takes (UTF-8 on Windows) as std::filesystem takes it.
std::filesystem::path FsPath(const std::string& path);
std::string FromFsPath(const std::filesystem::path& path);

// A new, empty folder of the caller's own in the system's temporary folder.
std::string MakeTempFolder();

// Sets a variable of this process's environment; true when it was set.
bool SetEnvironment(const std::string& name, const std::string& value);

// The root of the drive that holds path, as the system's list of drives
// gives it: "/" on Linux, "C:\\" on Windows.
std::string DriveRootOf(const std::string& path);

// What the system's list of drives shows for a memory card of this volume
// name: "NAME  (/media/photographer/NAME)" on Linux, "NAME (E:)" on Windows.
std::string CardDriveLabel(const std::string& name);

// A file of size bytes that takes no room on the disk: false when the file
// system cannot hold it.
bool MakeSparseFile(const std::string& path, uint64_t size);

// Makes the file unreadable to this process, as a file of another user is:
// false where the platform or the user's rights cannot (root reads
// anything; Windows has no such mode bits), and the test then asks the
// faulty file system for the same refusal.
bool MakeUnreadable(const std::string& path);

// The memory this process holds in RAM now, in bytes; 0 where unknown.
uint64_t ResidentBytes();

// The program built as built (its path at build time, or its name beside
// the test program), as this process can start it.
std::string ProgramPath(const std::string& built);

// Another program, started with arguments in a folder, its standard output
// and error in files, its environment this one's with extra NAME=VALUE
// settings. Killed if still running when dropped.
class ChildProcess {
public:
    virtual ~ChildProcess() = default;
    // Waits for it to end: its exit status, or -1 when it did not exit by
    // itself (a signal, a kill).
    virtual int Wait() = 0;
    // Ends it at once, as a task manager or kill -9 does: no clean-up of its
    // own runs.
    virtual void Kill() = 0;
};
std::unique_ptr<ChildProcess> StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                                           const std::string& folder, const std::vector<std::string>& environment,
                                           const std::string& outFile, const std::string& errFile);

// Adds to folder the names that only this platform can hold and that a
// batch must still handle (on Linux: a line break, bytes that are not
// UTF-8, a pipe, links that lead nowhere or to another file); returns the
// outcome each gets from a batch extraction.
std::map<std::string, std::string> AddPlatformAwkwardNames(const std::string& folder);

// A small real disk for one test, which it can fill or make read-only.
// Only where the test may mount one (Linux, as root, in a sandbox that
// allows it); elsewhere Mount says why not, for GTEST_SKIP.
class ScratchDisk {
public:
    ScratchDisk();
    ~ScratchDisk();
    ScratchDisk(const ScratchDisk&) = delete;
    ScratchDisk& operator=(const ScratchDisk&) = delete;

    // Mounts a disk of kib KiB on the existing folder path. Empty when
    // mounted, else the reason it could not be.
    std::string Mount(const std::string& path, unsigned kib);
    // Fills the disk with a file of zeros, so that the next write anywhere
    // on it fails. True when it is full.
    bool Fill(const std::string& name);
    // Remounts the disk read-only. Empty when done, else why not.
    std::string MakeReadOnly();
    // Sets the disk's size to what it holds now and kib more. Empty when
    // done, else why not.
    std::string LeaveRoom(unsigned long kib);
    // Free bytes on the disk.
    uint64_t Free() const;

private:
    std::string path_;
};

// A card that fails at write-back: an ext4 file system in an image file on
// a scratch disk, mounted on a folder. Once the scratch disk is made almost
// full (LeaveRoom), ext4 still takes every write into its cache, believing
// its image has room, and learns only when it writes the cache out that the
// disk under it is full. Linux only, as root, with mkfs.ext4 and mount;
// elsewhere Mount says why not.
class FailingCard {
public:
    FailingCard();
    ~FailingCard();
    FailingCard(const FailingCard&) = delete;
    FailingCard& operator=(const FailingCard&) = delete;

    // Mounts a card of mib MiB on the existing folder path, its image in the
    // existing folder backing. Empty when mounted, else why not.
    std::string Mount(const std::string& path, const std::string& backing, unsigned mib);
    // Writes everything out, then leaves kib KiB of room under the image.
    std::string LeaveRoom(unsigned long kib);

private:
    ScratchDisk disk_;
    std::string path_;
};

} // namespace tamberlin::test
