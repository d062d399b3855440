// Where camera information is kept: the camera-info file (the programs'
// CamfFile), in one fixed, absolute place per user so that browsing folders
// can never move it. Beside it, the store of what good photos lend keeps
// each camera model's (operations/GoodPhotoStore.h).
#pragma once

#include <string>
#include <string_view>

#include "core/x3f/X3FGenerations.h"

namespace tamberlin {

// The camera-info file inside a user's data folder: dataFolder/tamberlin/X3F.CMF
// (on Windows dataFolder\Tamberlin\X3F.CMF).
std::string CameraInfoFileIn(std::string_view dataFolder);

// The camera-info file inside this user's data folder (UserDataFolder,
// core/Platform.h): on Linux $XDG_DATA_HOME/tamberlin/X3F.CMF, else
// ~/.local/share/tamberlin/X3F.CMF; on Windows
// %APPDATA%\Tamberlin\X3F.CMF.
std::string DefaultCamfFile();

// Why a restore that needs camera information has none to splice in.
struct CameraInfoProblem {
    enum class Kind {
        Missing,        // none is saved (for the file's camera)
        NotCameraInfo,  // the camera-info file does not hold a camera-information section
        OtherGeneration // it does, but of a type the file's generation does not write
    };
    Kind kind = Kind::Missing;
    std::string model; // the camera the damaged file names; empty when it names none
    std::string file;  // the camera-info file that was looked for, or refused
    CamfMismatch mismatch; // OtherGeneration: the type found, and the file's generation
};

} // namespace tamberlin
