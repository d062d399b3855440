#include "ui/WindowsFileSystem.h"

#include <utility>

#include "core/Platform.h"
#include "operations/ExtractJpeg.h"

using namespace tamberlin;

namespace {
std::shared_ptr<FileSystem> chosenFileSystem;
} // namespace

// The disk's file system lives as long as the program: held without owning.
std::shared_ptr<FileSystem> WindowsFileSystem()
{
    return chosenFileSystem ? chosenFileSystem
                            : std::shared_ptr<FileSystem>(std::shared_ptr<void>(), &RealFileSystem());
}

void UseWindowsFileSystem(std::shared_ptr<FileSystem> fs) { chosenFileSystem = std::move(fs); }

void UseWindowsFileSystem(FileSystem* fs)
{
    chosenFileSystem = std::shared_ptr<FileSystem>(std::shared_ptr<void>(), fs);
}

void UseWindowsFileSystem(std::nullptr_t) { chosenFileSystem.reset(); }

ui::Thumbnails::Reader PreviewReader()
{
    return [fs = WindowsFileSystem()](const std::string& path) { return ReadPreview(path, *fs).bytes; };
}
