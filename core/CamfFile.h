// Where the camera-info file lives: one fixed, absolute place per user, so
// that browsing folders can never move it.
#pragma once

#include <string>

namespace tamberlin {

// X3F.CMF in the folder "tamberlin" of the user's data directory
// ($XDG_DATA_HOME, else ~/.local/share). The folder is made when the file is
// first written.
std::string DefaultCamfFile();

} // namespace tamberlin
