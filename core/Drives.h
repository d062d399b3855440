// The volumes a user can browse: the root file system, cards, disks and
// network shares. Listing them never asks a volume anything, since a card
// reader or a network mount that stopped answering would not answer: the
// list comes from the system's own table of mounts and names of devices.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tamberlin {

struct Drive {
    std::string root;  // where its files start
    std::string label; // what a list of drives shows
    bool removable = false;
    friend bool operator==(const Drive&, const Drive&) = default;
};

// The root file system first, then the others in the system's order.
std::vector<Drive> ListDrives();

// A card in a reader, or another removable disk, mounted or not: what a
// rescue reads as a whole. Listed from the system's own knowledge of its
// devices, never by asking a volume.
struct RemovableCard {
    std::string device;                 // the whole disk: /dev/sdb, /dev/mmcblk0, \\.\E:
    std::string label;                  // its volumes' names, else what the reader calls itself
    uint64_t size = 0;                  // in bytes; 0 when not known
    std::vector<std::string> mountedAt; // where its volumes are mounted
    friend bool operator==(const RemovableCard&, const RemovableCard&) = default;
};

// The removable disks that hold a medium now (an empty card slot is left
// out), in the system's order.
std::vector<RemovableCard> ListRemovableCards();

} // namespace tamberlin
