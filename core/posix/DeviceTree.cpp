#include "core/posix/DeviceTree.h"

#include <climits>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string_view>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "core/files/Paths.h"

namespace tamberlin::posix {

namespace {

// Devices built on top of one another are rarely more than a few deep; the
// bound only keeps a strange /sys from looping.
constexpr int kDeepest = 8;

std::string FirstLine(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

std::string SysFolder(dev_t device)
{
    return "/sys/dev/block/" + std::to_string(major(device)) + ":" + std::to_string(minor(device));
}

std::optional<dev_t> DeviceFromText(const std::string& text)
{
    unsigned int major = 0, minor = 0;
    char colon = 0;
    std::istringstream in(text);
    if (in >> major >> colon >> minor && colon == ':') {
        return makedev(major, minor);
    }
    return std::nullopt;
}

// The whole disk a partition belongs to; the device itself otherwise.
dev_t WholeDisk(dev_t device)
{
    const std::string folder = SysFolder(device);
    struct stat st {};
    if (::stat((folder + "/partition").c_str(), &st) != 0) {
        return device;
    }
    char resolved[PATH_MAX];
    if (::realpath(folder.c_str(), resolved) == nullptr) {
        return device;
    }
    const std::string parent(SplitPath(resolved).folder);
    return DeviceFromText(FirstLine(parent + "/dev")).value_or(device);
}

// The source of the mount whose device is device, as mountinfo names it: a
// FUSE mount (exFAT on many systems) has a device number of its own that
// /sys does not know, but its source is the card's device path.
std::optional<dev_t> MountSource(dev_t device)
{
    std::ifstream in("/proc/self/mountinfo");
    const std::string wanted = std::to_string(major(device)) + ":" + std::to_string(minor(device));
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string id, parent, numbers;
        if (!(fields >> id >> parent >> numbers) || numbers != wanted) {
            continue;
        }
        const auto dash = line.find(" - ");
        if (dash == std::string::npos) {
            continue;
        }
        std::istringstream rest(line.substr(dash + 3));
        std::string type, source;
        struct stat st {};
        if (rest >> type >> source && ::stat(source.c_str(), &st) == 0 && S_ISBLK(st.st_mode)) {
            return st.st_rdev;
        }
    }
    return std::nullopt;
}

struct Card {
    bool isDevice = false;
    dev_t disk = 0;                  // a device's whole disk
    dev_t fileDevice = 0, inode = 0; // an image file's identity
};

bool DependsOn(dev_t device, const Card& card, int depth);

// What a file at path is stored on: true when that is the card, or the
// file is the card image itself.
bool FileDependsOn(const std::string& path, const Card& card, int depth)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return false;
    }
    if (!card.isDevice && st.st_dev == card.fileDevice && st.st_ino == card.inode) {
        return true;
    }
    return DependsOn(st.st_dev, card, depth + 1);
}

bool DependsOn(dev_t device, const Card& card, int depth)
{
    if (depth > kDeepest) {
        return true; // a tree this deep cannot be judged: say no to writing
    }
    if (card.isDevice && WholeDisk(device) == card.disk) {
        return true;
    }
    if (const auto source = MountSource(device); source && *source != device && DependsOn(*source, card, depth + 1)) {
        return true;
    }
    const std::string folder = SysFolder(device);
    // A loop device: the file it shows as a disk.
    const std::string backing = FirstLine(folder + "/loop/backing_file");
    if (!backing.empty() && FileDependsOn(backing, card, depth)) {
        return true;
    }
    // Device mapper and RAID: the devices it is built from.
    if (DIR* slaves = ::opendir((folder + "/slaves").c_str())) {
        bool found = false;
        while (const dirent* entry = ::readdir(slaves)) {
            if (entry->d_name[0] == '.') {
                continue;
            }
            const auto slave = DeviceFromText(FirstLine(folder + "/slaves/" + entry->d_name + "/dev"));
            if (slave && DependsOn(*slave, card, depth + 1)) {
                found = true;
                break;
            }
        }
        ::closedir(slaves);
        if (found) {
            return true;
        }
    }
    return false;
}

} // namespace

bool FolderLiesOn(const std::string& folder, const std::string& cardPath)
{
    struct stat cardStat {};
    if (::stat(cardPath.c_str(), &cardStat) != 0) {
        return true;
    }
    Card card;
    card.isDevice = S_ISBLK(cardStat.st_mode);
    if (card.isDevice) {
        card.disk = WholeDisk(cardStat.st_rdev);
    } else {
        card.fileDevice = cardStat.st_dev;
        card.inode = cardStat.st_ino;
    }
    // The folder, or the nearest parent that exists: where it will be made.
    std::string existing = folder.empty() ? std::string(".") : folder;
    struct stat st {};
    while (::stat(existing.c_str(), &st) != 0) {
        if (existing == ".") {
            return true;
        }
        const std::string parent(SplitPath(TrimTrailingSeparators(existing)).folder);
        if (parent.empty()) {
            existing = ".";
        } else if (parent == existing) {
            return true;
        } else {
            existing = parent;
        }
    }
    return DependsOn(st.st_dev, card, 0);
}

} // namespace tamberlin::posix
