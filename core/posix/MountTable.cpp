#include "core/posix/MountTable.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tamberlin::posix {

namespace {

// mountinfo writes a space as \040, a tab as \011, a line break as \012 and
// a backslash as \134; /dev/disk/by-label writes bytes as \xHH.
std::string Unescaped(std::string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto octal = [&](size_t at) { return at < text.size() && text[at] >= '0' && text[at] <= '7'; };
        const auto hex = [&](size_t at) {
            return at < text.size() && std::isxdigit(static_cast<unsigned char>(text[at]));
        };
        if (text[i] == '\\' && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
            out += static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0'));
            i += 3;
        } else if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'x' && hex(i + 2) && hex(i + 3)) {
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 2, 2)), nullptr, 16));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

bool StartsWithFolder(const std::string& path, std::string_view folder)
{
    return path == folder ||
           (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/');
}

bool IsSystemMount(const std::string& root, const std::string& type)
{
    for (const std::string_view system : {"/proc", "/sys", "/dev", "/boot", "/snap", "/var/snap", "/etc", "/usr"}) {
        if (StartsWithFolder(root, system)) {
            return true;
        }
    }
    if (StartsWithFolder(root, "/run") && !StartsWithFolder(root, "/run/media")) {
        return true;
    }
    return type == "squashfs";
}

bool HoldsUserFiles(const std::string& root, const std::string& type, const std::string& source)
{
    if (IsSystemMount(root, type)) {
        return false;
    }
    return source.rfind("/dev/", 0) == 0 || type.rfind("nfs", 0) == 0 || type == "cifs" || type == "smb3" ||
           type.rfind("fuse", 0) == 0 || StartsWithFolder(root, "/media") || StartsWithFolder(root, "/run/media") ||
           StartsWithFolder(root, "/mnt");
}

std::string LastName(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

std::vector<Drive> DrivesFromMountTable(std::string_view mountinfo, const DeviceFacts& devices)
{
    std::vector<Drive> drives = {{"/", "/", false}};
    std::istringstream lines{std::string(mountinfo)};
    for (std::string line; std::getline(lines, line);) {
        // id parent major:minor root mount-point options [optional...] - type source super-options
        std::istringstream fields(line);
        std::string id, parent, device, inner, mountPoint;
        if (!(fields >> id >> parent >> device >> inner >> mountPoint)) {
            continue;
        }
        std::string word;
        while (fields >> word && word != "-") {
        }
        std::string type, source;
        if (!(fields >> type >> source)) {
            continue;
        }
        const std::string root = Unescaped(mountPoint);
        source = Unescaped(source);
        if (root == "/" || !HoldsUserFiles(root, type, source)) {
            continue;
        }
        const auto label = devices.labels.find(source);
        Drive drive{root, (label != devices.labels.end() ? label->second : LastName(root)) + "  (" + root + ")",
                    std::find(devices.removable.begin(), devices.removable.end(), source) != devices.removable.end()};
        // A later mount over the same folder hides the earlier one.
        const auto same = std::find_if(drives.begin(), drives.end(), [&](const Drive& d) { return d.root == root; });
        if (same != drives.end()) {
            *same = drive;
        } else {
            drives.push_back(drive);
        }
    }
    return drives;
}

namespace {

std::string ReadWhole(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string RealPath(const std::string& path)
{
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

// Names and facts the system keeps about devices, in /dev and /sys: reading
// them never touches a mounted volume.
DeviceFacts ReadDeviceFacts(const std::vector<std::string>& sources)
{
    DeviceFacts facts;
    if (DIR* dir = ::opendir("/dev/disk/by-label")) {
        while (const dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] != '.') {
                facts.labels[RealPath(std::string("/dev/disk/by-label/") + entry->d_name)] = Unescaped(entry->d_name);
            }
        }
        ::closedir(dir);
    }
    for (const std::string& source : sources) {
        if (source.rfind("/dev/", 0) != 0) {
            continue;
        }
        const std::string device = LastName(RealPath(source));
        // A partition's own folder has no "removable"; its disk's has.
        const std::string block = "/sys/class/block/" + device;
        std::string flag = ReadWhole((block + "/removable").c_str());
        if (flag.empty()) {
            flag = ReadWhole((block + "/../removable").c_str());
        }
        // SD cards in a built-in reader say 0 but are cards all the same.
        if (flag.rfind('1', 0) == 0 || device.rfind("mmcblk", 0) == 0) {
            facts.removable.push_back(source);
        }
    }
    return facts;
}

struct Mount {
    std::string source; // as mountinfo names it: /dev/sdb1, server:/photos
    std::string root;   // where it is mounted
};

std::vector<Mount> Mounts(std::string_view mountinfo)
{
    std::vector<Mount> mounts;
    std::istringstream lines{std::string(mountinfo)};
    for (std::string line; std::getline(lines, line);) {
        const auto dash = line.find(" - ");
        if (dash == std::string::npos) {
            continue;
        }
        std::istringstream head(line.substr(0, dash));
        std::string id, parent, device, inner, mountPoint;
        std::istringstream fields(line.substr(dash + 3));
        std::string type, source;
        if (head >> id >> parent >> device >> inner >> mountPoint && fields >> type >> source) {
            mounts.push_back({Unescaped(source), Unescaped(mountPoint)});
        }
    }
    return mounts;
}

std::vector<std::string> Sources(std::string_view mountinfo)
{
    std::vector<std::string> sources;
    for (const Mount& mount : Mounts(mountinfo)) {
        sources.push_back(mount.source);
    }
    return sources;
}

bool IsFolder(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string Trimmed(std::string text)
{
    const auto first = text.find_first_not_of(" \t\n");
    const auto last = text.find_last_not_of(" \t\n");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// The disk's partitions, as /sys lists them inside its folder: sdb1, mmcblk0p1.
std::vector<std::string> Partitions(const std::string& disk, const std::string& name)
{
    std::vector<std::string> partitions;
    if (DIR* dir = ::opendir(disk.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string part = entry->d_name;
            if (part.size() > name.size() && part.compare(0, name.size(), name) == 0 && IsFolder(disk + "/" + part)) {
                partitions.push_back(part);
            }
        }
        ::closedir(dir);
    }
    std::sort(partitions.begin(), partitions.end());
    return partitions;
}

} // namespace

std::vector<RemovableCard> RemovableCardsFrom(const std::string& sysBlock, std::string_view mountinfo,
                                              const DeviceFacts& devices)
{
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(sysBlock.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] != '.') {
                names.emplace_back(entry->d_name);
            }
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    const std::vector<Mount> mounts = Mounts(mountinfo);
    std::vector<RemovableCard> cards;
    for (const std::string& name : names) {
        const std::string disk = sysBlock + "/" + name;
        const bool sdCard = name.rfind("mmcblk", 0) == 0 && name.find("boot") == std::string::npos &&
                            name.find("rpmb") == std::string::npos;
        if (!sdCard && ReadWhole((disk + "/removable").c_str()).rfind('1', 0) != 0) {
            continue;
        }
        // In 512-byte units whatever the sector size; 0 for a reader without a card.
        const unsigned long long units = std::strtoull(ReadWhole((disk + "/size").c_str()).c_str(), nullptr, 10);
        if (units == 0 || units > UINT64_MAX / 512) {
            continue;
        }
        RemovableCard card{"/dev/" + name, {}, units * 512, {}};
        std::vector<std::string> volumes = {card.device};
        for (const std::string& part : Partitions(disk, name)) {
            volumes.push_back("/dev/" + part);
        }
        for (const std::string& volume : volumes) {
            if (const auto label = devices.labels.find(volume); label != devices.labels.end()) {
                card.label += (card.label.empty() ? "" : ", ") + label->second;
            }
            for (const Mount& mount : mounts) {
                if (mount.source == volume) {
                    card.mountedAt.push_back(mount.root);
                }
            }
        }
        if (card.label.empty()) {
            card.label = Trimmed(Trimmed(ReadWhole((disk + "/device/vendor").c_str())) + " " +
                                 Trimmed(ReadWhole((disk + "/device/model").c_str())));
        }
        if (card.label.empty()) {
            card.label = sdCard ? "SD card" : "Removable disk";
        }
        cards.push_back(card);
    }
    return cards;
}

} // namespace tamberlin::posix

namespace tamberlin {

std::vector<Drive> ListDrives()
{
    const std::string table = posix::ReadWhole("/proc/self/mountinfo");
    return posix::DrivesFromMountTable(table, posix::ReadDeviceFacts(posix::Sources(table)));
}

std::vector<RemovableCard> ListRemovableCards()
{
    const std::string table = posix::ReadWhole("/proc/self/mountinfo");
    return posix::RemovableCardsFrom("/sys/block", table, posix::ReadDeviceFacts({}));
}

} // namespace tamberlin
