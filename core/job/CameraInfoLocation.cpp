#include "core/job/CameraInfoLocation.h"

#include <algorithm>
#include <vector>

#include "core/files/FileAccess.h"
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

constexpr std::string_view kModelPrefix = "X3F-";
constexpr std::string_view kModelSuffix = ".CMF";
constexpr size_t kLongestModelName = 64;

bool KeptInName(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           std::string_view(" -_.+()").find(c) != std::string_view::npos;
}

bool IsModelFile(std::string_view name)
{
    return name.size() > kModelPrefix.size() + kModelSuffix.size() &&
           name.substr(0, kModelPrefix.size()) == kModelPrefix &&
           name.substr(name.size() - kModelSuffix.size()) == kModelSuffix;
}

std::string FolderOf(std::string_view file)
{
    const std::string_view folder = SplitPath(file).folder;
    return folder.empty() ? std::string(".") : std::string(folder);
}

// Whether two files hold the same bytes, read a block at a time.
bool SameBytes(InputFile& a, InputFile& b)
{
    if (a.Size() != b.Size()) {
        return false;
    }
    std::vector<uint8_t> blockA(64 << 10), blockB(64 << 10);
    a.Seek(0);
    b.Seek(0);
    for (uint64_t done = 0; done < a.Size();) {
        const size_t gotA = a.Read(blockA.data(), blockA.size());
        const size_t gotB = b.Read(blockB.data(), blockB.size());
        if (gotA == 0 || gotA != gotB ||
            !std::equal(blockA.begin(), blockA.begin() + static_cast<std::ptrdiff_t>(gotA), blockB.begin())) {
            return false;
        }
        done += gotA;
    }
    return !a.Failed() && !b.Failed();
}

} // namespace

std::string CameraInfoFileIn(std::string_view dataFolder)
{
    return JoinPath(JoinPath(TrimTrailingSeparators(dataFolder), kProgramFolder), "X3F.CMF");
}

std::string DefaultCamfFile() { return CameraInfoFileIn(UserDataFolder()); }

bool MakeCameraInfoFolder(const std::string& camfFile, FileSystem& fs)
{
    const std::string_view folder = SplitPath(camfFile).folder;
    return folder.empty() || fs.MakeFolders(std::string(folder));
}

std::string ModelFileName(std::string_view model)
{
    std::string name;
    for (const char c : model.substr(0, kLongestModelName)) {
        name += KeptInName(c) ? c : '_';
    }
    // Names that the file systems take apart: none that hides the file or
    // that Windows would cut.
    const auto first = name.find_first_not_of(" ._");
    const auto last = name.find_last_not_of(" .");
    if (first == std::string::npos || name.find_first_not_of('_') == std::string::npos) {
        return {};
    }
    return name.substr(first, last - first + 1);
}

std::string CameraInfoFileForModel(std::string_view camfFile, std::string_view model)
{
    const std::string name = ModelFileName(model);
    if (name.empty()) {
        return {};
    }
    const std::string_view folder = SplitPath(camfFile).folder;
    const std::string file = std::string(kModelPrefix) + name + std::string(kModelSuffix);
    return folder.empty() ? file : JoinPath(folder, file);
}

bool AnyModelSaved(FileSystem& fs, const std::string& camfFile)
{
    const FolderContents contents = fs.ListFolder(FolderOf(camfFile));
    return std::any_of(contents.entries.begin(), contents.entries.end(), [](const FolderEntry& entry) {
        return entry.Target == EntryKind::File && IsModelFile(entry.Name);
    });
}

std::optional<std::string> CameraOfCameraInfo(FileSystem& fs, const std::string& camfFile)
{
    InputFile saved(fs);
    if (!saved.Open(camfFile)) {
        return std::nullopt;
    }
    const std::string folder = FolderOf(camfFile);
    FolderContents contents = fs.ListFolder(folder);
    std::sort(contents.entries.begin(), contents.entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.Name < b.Name; });
    for (const FolderEntry& entry : contents.entries) {
        if (entry.Target != EntryKind::File || !IsModelFile(entry.Name)) {
            continue;
        }
        InputFile model(fs);
        if (model.Open(JoinPath(folder, entry.Name)) && SameBytes(saved, model)) {
            return entry.Name.substr(kModelPrefix.size(),
                                     entry.Name.size() - kModelPrefix.size() - kModelSuffix.size());
        }
    }
    return std::string();
}

} // namespace tamberlin
