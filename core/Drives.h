// The volumes a user can browse: the root file system, cards, disks and
// network shares. Listing them never asks a volume anything, since a card
// reader or a network mount that stopped answering would not answer: the
// list comes from the system's own table of mounts and names of devices.
#pragma once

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

} // namespace tamberlin
