#include "ui/DiskInUse.h"

#include "core/Platform.h"
#include "operations/ExtractJpeg.h"

using namespace tamberlin;

std::shared_ptr<FileSystem> DiskInUse(const AppSystem& system)
{
    return system.fileSystem ? system.fileSystem : NotOwned(RealFileSystem());
}

std::shared_ptr<FileSystem> NotOwned(FileSystem& fs) { return std::shared_ptr<FileSystem>(std::shared_ptr<void>(), &fs); }

ui::Thumbnails::Reader PreviewReader(const AppSystem& system)
{
    return [fs = DiskInUse(system)](const std::string& path) { return ReadPreview(path, *fs).bytes; };
}
