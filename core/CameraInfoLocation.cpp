#include "core/CameraInfoLocation.h"

#include "core/Paths.h"
#include "core/Platform.h"

namespace tamberlin {

std::string CameraInfoFileIn(std::string_view dataFolder)
{
    return JoinPath(JoinPath(TrimTrailingSeparators(dataFolder), "tamberlin"), "X3F.CMF");
}

std::string DefaultCamfFile() { return CameraInfoFileIn(UserDataFolder()); }

bool MakeCameraInfoFolder(const std::string& camfFile, FileSystem& fs)
{
    const std::string_view folder = SplitPath(camfFile).folder;
    return folder.empty() || fs.MakeFolders(std::string(folder));
}

} // namespace tamberlin
