#include "ui/DiskInUse.h"

#include "core/Platform.h"
#include "core/files/InputFile.h"
#include "operations/ExtractJpeg.h"

using namespace tamberlin;

std::shared_ptr<FileSystem> DiskInUse(const AppSystem& system)
{
    return system.fileSystem ? system.fileSystem : NotOwned(RealFileSystem());
}

std::shared_ptr<FileSystem> NotOwned(FileSystem& fs) { return std::shared_ptr<FileSystem>(std::shared_ptr<void>(), &fs); }

namespace {

// Whether the file begins as every X3F file does.
bool BeginsAsX3F(const std::string& path, FileSystem& fs)
{
    InputFile input(fs);
    uint8_t start[4] = {};
    return input.Open(path) && input.Read(start, 4) == 4 && start[0] == 'F' && start[1] == 'O' && start[2] == 'V' &&
           start[3] == 'b';
}

} // namespace

std::string WhyNoPreview(Outcome outcome, const std::string& path, FileSystem& fs)
{
    switch (outcome) {
    case Outcome::ZeroLengthFile:
        return "This file is empty.";
    case Outcome::CorruptFile:
        return BeginsAsX3F(path, fs) ? "This file's directory is damaged: File > Restore mends it."
                                     : "This is not an X3F file.";
    case Outcome::JpegNotFound:
        return "There is no preview in this file.";
    case Outcome::ReadError:
        return "This file could not be read.";
    default:
        return {};
    }
}

ui::Thumbnails::Reader PreviewReader(const AppSystem& system)
{
    return [fs = DiskInUse(system)](const std::string& path) -> ui::Thumbnails::Read {
        PreviewBytes preview = ReadPreview(path, *fs);
        if (preview.outcome == Outcome::Created) {
            return {std::move(preview.bytes)};
        }
        return {{}, WhyNoPreview(preview.outcome, path, *fs)};
    };
}
