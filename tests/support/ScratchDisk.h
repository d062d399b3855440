// A small real disk for one test: a tmpfs mounted on a folder, which the
// test can fill up or make read-only. Mounting needs root and a sandbox that
// allows it; where either is missing, Mount says why, for GTEST_SKIP.
#pragma once

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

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

private:
    std::string path_;
};

} // namespace tamberlin::test
