#include "thumbnails/posix/Thumbnailer.h"

#include <charconv>
#include <optional>
#include <utility>
#include <vector>

#include "core/Platform.h"
#include "thumbnails/posix/JpegDecoder.h"
#include "thumbnails/posix/PngWriter.h"
#include "thumbnails/Thumbnail.h"

namespace tamberlin::thumbnails {

namespace {

constexpr const char* kUsageText = "Usage: tamberlin-thumbnailer [-s SIZE] X3F-FILE PNG-FILE\n"
                                   "Writes a thumbnail of an X3F photo as a PNG file: its JPEG preview, turned as\n"
                                   "the photo was taken, at most SIZE pixels on its longer side (256 unless told).\n"
                                   "The PNG file appears only when it is whole; one already there is replaced,\n"
                                   "but an empty one (a thumbnail factory's) is filled where it is.\n"
                                   "\n"
                                   "Exit status: 0 written; 1 the file has no preview that can be shown; 2 wrong\n"
                                   "arguments; 3 the PNG file could not be written.\n";

struct Request {
    int size = kDefaultSize;
    std::string input, output;
};

std::optional<int> SizeOf(const std::string& text)
{
    int size = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), size);
    if (error != std::errc() || end != text.data() + text.size() || size < 1 || size > 4096) {
        return std::nullopt;
    }
    return size;
}

std::optional<Request> Parse(const std::vector<std::string>& arguments)
{
    Request request;
    std::vector<std::string> paths;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if ((argument == "-s" || argument == "--size") && i + 1 < arguments.size()) {
            const std::optional<int> size = SizeOf(arguments[++i]);
            if (!size) {
                return std::nullopt;
            }
            request.size = *size;
        } else if (argument == "--") {
            paths.insert(paths.end(), arguments.begin() + static_cast<ptrdiff_t>(i) + 1, arguments.end());
            break;
        } else if (argument.empty() || argument[0] == '-') {
            return std::nullopt;
        } else {
            paths.push_back(argument);
        }
    }
    if (paths.size() != 2) {
        return std::nullopt;
    }
    request.input = paths[0];
    request.output = paths[1];
    return request;
}

// The thumbnail, ready to be written; nullopt when there is none.
std::optional<Pixels> Thumbnail(InputFile& input, const Request& request)
{
    const PhotoPreview photo = FindPhotoPreview(input, request.input);
    if (photo.failure) {
        return std::nullopt;
    }
    std::optional<DecodedPreview> decoded = DecodeToFit(input, photo.from, photo.length, request.size);
    if (!decoded) {
        return std::nullopt;
    }
    return Oriented(std::move(decoded->pixels),
                    ChooseOrientation(photo.header, decoded->exifOrientation, decoded->full));
}

// The PNG is made whole before any of it is written. Into the empty file a
// factory made and keeps open (fill), in place; otherwise beside the name
// and put there. The factory reads the file as soon as this program ends,
// then removes it: a file put at the name need not wait for the disk,
// which would cost every thumbnail of a folder a flush, for a file no one
// keeps.
bool Write(FileSystem& fs, FactoryFileFiller fill, const std::string& path, const Pixels& thumbnail)
{
    const std::optional<std::vector<uint8_t>> png = EncodePng(thumbnail);
    if (!png) {
        return false;
    }
    const FactoryFileFill filled = fill != nullptr ? fill(path, *png) : FactoryFileFill::NotThere;
    if (filled != FactoryFileFill::NotThere) {
        return filled == FactoryFileFill::Filled;
    }
    const std::unique_ptr<ByteSink> sink = fs.Create(path);
    return sink != nullptr && sink->Write(*png) && sink->CommitUnsynced();
}

} // namespace

int RunThumbnailer(const std::vector<std::string>& arguments, FileSystem& fs, FactoryFileFiller fill)
{
    if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h")) {
        WriteStandard(StandardStream::Output, kUsageText);
        return kWritten;
    }
    if (arguments.size() == 1 && arguments[0] == "--version") {
        WriteStandard(StandardStream::Output, "tamberlin-thumbnailer " TAMBERLIN_VERSION "\n");
        return kWritten;
    }
    const std::optional<Request> request = Parse(arguments);
    if (!request) {
        WriteStandard(StandardStream::Error, kUsageText);
        return kUsage;
    }
    InputFile input(fs);
    const std::optional<Pixels> thumbnail = Thumbnail(input, *request);
    if (!thumbnail) {
        return kNoThumbnail;
    }
    // Never over the photo itself.
    if (fs.KeyOf(request->output) == input.Key()) {
        return kNotWritten;
    }
    input.Close();
    return Write(fs, fill, request->output, *thumbnail) ? kWritten : kNotWritten;
}

} // namespace tamberlin::thumbnails
