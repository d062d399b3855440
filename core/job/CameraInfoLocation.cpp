#include "core/job/CameraInfoLocation.h"

#include "core/files/Paths.h"
#include "core/Platform.h"

namespace tamberlin {

namespace {

// Each platform's habit for a program's folder among the user's data:
// lower case on Linux, the program's name as written on Windows.
#ifdef _WIN32
constexpr std::string_view kProgramFolder = "Tamberlin";
#else
constexpr std::string_view kProgramFolder = "tamberlin";
#endif

} // namespace

std::string CameraInfoFileIn(std::string_view dataFolder)
{
    return JoinPath(JoinPath(TrimTrailingSeparators(dataFolder), kProgramFolder), "X3F.CMF");
}

std::string DefaultCamfFile() { return CameraInfoFileIn(UserDataFolder()); }

} // namespace tamberlin
