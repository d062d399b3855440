// A small real disk for one test: a tmpfs mounted on a folder, which the
// test can fill up, shrink or make read-only; and a card that fails at
// write-back, built on one. Mounting needs root and a sandbox that
// allows it; where either is missing, Mount says why, for GTEST_SKIP.
#pragma once

#include <cerrno>
#include <cstring>
#include <string>

#include <cstdint>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/TempDir.h"

extern char** environ;

namespace tamberlin::test {

class ScratchDisk {
public:
    ScratchDisk() = default;
    ~ScratchDisk()
    {
        if (!path_.empty()) {
            ::umount2(path_.c_str(), MNT_DETACH);
        }
    }
    ScratchDisk(const ScratchDisk&) = delete;
    ScratchDisk& operator=(const ScratchDisk&) = delete;

    // Mounts a tmpfs of kib KiB on the existing folder path. Returns an empty
    // text when mounted, else the reason it could not be.
    std::string Mount(const std::string& path, unsigned kib)
    {
        if (::geteuid() != 0) {
            return "mounting a scratch disk needs root";
        }
        // In a mount namespace of this process's own, the mount is seen by no
        // one else and goes away with the process, even if the test dies.
        static const bool isolated =
            ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        (void)isolated;
        const std::string options = "size=" + std::to_string(kib) + "k,mode=0755";
        if (::mount("tmpfs", path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
            return std::string("this sandbox does not allow mounting a tmpfs: ") + std::strerror(errno);
        }
        path_ = path;
        return {};
    }

    // Writes a file of zeros until the disk is full, so that the next write
    // anywhere on it fails with ENOSPC. True when it is full.
    bool Fill(const std::string& name)
    {
        const int fd = ::open((path_ + "/" + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) {
            return false;
        }
        static const char zeros[4096] = {};
        ssize_t n = 0;
        while ((n = ::write(fd, zeros, sizeof zeros)) > 0) {
        }
        const bool full = n < 0 && errno == ENOSPC;
        ::close(fd);
        return full;
    }

    // Remounts the disk read-only. Empty when done, else why not.
    std::string MakeReadOnly()
    {
        if (::mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) != 0) {
            return std::string("cannot remount the scratch disk read-only: ") + std::strerror(errno);
        }
        return {};
    }

    // Sets the disk's size to what it holds now and kib more. Empty when
    // done, else why not.
    std::string LeaveRoom(unsigned long kib)
    {
        struct statvfs st {};
        if (::statvfs(path_.c_str(), &st) != 0) {
            return std::string("cannot measure the scratch disk: ") + std::strerror(errno);
        }
        const unsigned long used = (st.f_blocks - st.f_bfree) * st.f_frsize / 1024;
        const std::string options = "size=" + std::to_string(used + kib) + "k,mode=0755";
        if (::mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
            return std::string("cannot resize the scratch disk: ") + std::strerror(errno);
        }
        return {};
    }

    // Free bytes on the disk.
    uint64_t Free() const
    {
        struct statvfs st {};
        return ::statvfs(path_.c_str(), &st) == 0 ? uint64_t{st.f_bfree} * st.f_frsize : 0;
    }

private:
    std::string path_;
};

// Runs a program found on PATH; its exit status, or -1.
inline int RunProgram(std::vector<std::string> args)
{
    const std::vector<char*> argv = CStrings(args);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int status = -1;
    if (::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0 &&
        ::waitpid(pid, &status, 0) == pid) {
        status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return status;
}

// A card that fails at write-back: an ext4 file system in an image file on
// a scratch disk, mounted on a folder. Once the scratch disk is made almost
// full (LeaveRoom), ext4 still takes every write into its cache, believing
// its image has room, and learns only when it writes the cache out that the
// disk under it is full. Needs root, mkfs.ext4 and mount.
class FailingCard {
public:
    FailingCard() = default;
    ~FailingCard()
    {
        if (!path_.empty()) {
            ::umount2(path_.c_str(), MNT_DETACH); // the loop device goes with it
        }
    }
    FailingCard(const FailingCard&) = delete;
    FailingCard& operator=(const FailingCard&) = delete;

    // Mounts a card of mib MiB on the existing folder path, its image in the
    // existing folder backing. Empty when mounted, else why not.
    std::string Mount(const std::string& path, const std::string& backing, unsigned mib)
    {
        if (std::string why = disk_.Mount(backing, (mib + 64) * 1024); !why.empty()) {
            return why;
        }
        const std::string image = backing + "/card.img";
        const int fd = ::open(image.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        const bool sized = fd >= 0 && ::ftruncate(fd, off_t{mib} << 20) == 0;
        if (fd >= 0) {
            ::close(fd);
        }
        if (!sized) {
            return "cannot make the card's image";
        }
        // Everything ext4 would write later is written now, so that only the
        // files fill the disk.
        if (RunProgram({"mkfs.ext4", "-q", "-F", "-E", "lazy_itable_init=0,lazy_journal_init=0", image}) != 0) {
            return "mkfs.ext4 is missing or failed";
        }
        if (RunProgram({"mount", "-o", "loop", image, path}) != 0) {
            return "this sandbox does not allow mounting an image through a loop device";
        }
        path_ = path;
        return {};
    }

    // Writes everything out, then leaves kib KiB of room under the image.
    std::string LeaveRoom(unsigned long kib)
    {
        ::sync();
        return disk_.LeaveRoom(kib);
    }

private:
    ScratchDisk disk_;
    std::string path_;
};

} // namespace tamberlin::test
