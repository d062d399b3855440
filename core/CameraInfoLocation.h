// Where the camera-info file (the programs' CamfFile) lives: one fixed,
// absolute place per user, so that browsing folders can never move it.
#pragma once

#include <string>
#include <string_view>

namespace tamberlin {

// The camera-info file inside a user's data folder: dataFolder/tamberlin/X3F.CMF.
std::string CameraInfoFileIn(std::string_view dataFolder);

// The camera-info file inside this user's data folder (UserDataFolder,
// core/Platform.h): on Linux $XDG_DATA_HOME/tamberlin/X3F.CMF, else
// ~/.local/share/tamberlin/X3F.CMF. The folder is made when the file is
// first written.
std::string DefaultCamfFile();

} // namespace tamberlin
