// Where camera information is kept: the camera-info file (the programs'
// CamfFile), in one fixed, absolute place per user so that browsing folders
// can never move it, and beside it the camera information of each camera
// model acquired, so that a restore splices in the right camera's.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/files/FileSystem.h"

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

// How a model is named in its camera information's file name (below).
std::string ModelFileName(std::string_view model);

// The camera information of one camera model, in camfFile's folder:
// "X3F-SIGMA SD10.CMF". The model comes from a file and may hold anything:
// only letters, digits, spaces and - _ . + ( ) are kept (each other byte
// becomes "_"), at most 64 of them. Empty when nothing of the model is left.
std::string CameraInfoFileForModel(std::string_view camfFile, std::string_view model);

// Whether the camera information of any model is kept beside camfFile.
bool AnyModelSaved(FileSystem& fs, const std::string& camfFile);

// Which camera's information camfFile holds: the model whose own file holds
// the same bytes, as its name shows it; empty when none does (it was saved
// before cameras were told apart, or from a file that names no camera);
// nothing when there is no camera-info file.
std::optional<std::string> CameraOfCameraInfo(FileSystem& fs, const std::string& camfFile);

// Why a restore that needs camera information has none to splice in.
struct CameraInfoProblem {
    enum class Kind {
        Missing,       // none is saved (for the file's camera)
        NotCameraInfo, // the camera-info file does not hold a camera-information section
    };
    Kind kind = Kind::Missing;
    std::string model; // the camera the damaged file names; empty when it names none
    std::string file;  // the camera-info file that was looked for, or refused
};

// Where a restore takes camera information from.
struct CameraInfoSource {
    std::string file; // the camera-info file
    // True for the program's own place, where each model's camera
    // information is kept apart; false for a file the user named, which is
    // used as given, whatever camera it came from.
    bool byModel = true;
};

} // namespace tamberlin
