// Where the camera-info file (the programs' CamfFile) lives: one fixed,
// absolute place per user, so that browsing folders can never move it.
#pragma once

#include <string>
#include <string_view>

#include "core/FileSystem.h"

namespace tamberlin {

// The camera-info file inside a user's data folder: dataFolder/tamberlin/X3F.CMF
// (on Windows dataFolder\Tamberlin\X3F.CMF).
std::string CameraInfoFileIn(std::string_view dataFolder);

// The camera-info file inside this user's data folder (UserDataFolder,
// core/Platform.h): on Linux $XDG_DATA_HOME/tamberlin/X3F.CMF, else
// ~/.local/share/tamberlin/X3F.CMF; on Windows
// %APPDATA%\Tamberlin\X3F.CMF.
std::string DefaultCamfFile();

// Makes the folder the camera-info file goes in, with its parents: for the
// program's own place, which nobody makes by hand. A camera-info file the
// user names elsewhere must go in a folder that exists.
bool MakeCameraInfoFolder(const std::string& camfFile, FileSystem& fs);

} // namespace tamberlin
