// A folder as a failing card or a careless copy leaves it: names with
// spaces, line breaks and bytes that are not UTF-8, a folder and a pipe
// named like raw files, links that lead nowhere or to another raw file, and
// a folder where a JPEG file would go. The batch must give each X3F name an
// outcome and go on.
#pragma once

#include <map>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "support/CameraFile.h"
#include "support/TempDir.h"

namespace tamberlin::test {

// A file whose only section is a preview of six bytes of fill.
inline Bytes FileWithPreview(uint8_t fill)
{
    return MakeCameraFile({.headerSize = 0,
                           .preview = Bytes(6, fill),
                           .raw = std::nullopt,
                           .camfBody = std::nullopt,
                           .propBody = std::nullopt})
        .bytes;
}

// Lays the folder out; returns the outcome each listed name must get (a
// folder named x.X3F is not listed, so it gets none).
inline std::map<std::string, std::string> MakeAwkwardFolder(const std::string& folder)
{
    WriteFile(folder + "/with space.X3F", FileWithPreview(1));
    WriteFile(folder + "/new\nline.X3F", FileWithPreview(2));
    WriteFile(folder + "/bad\xff\xfe.X3F", FileWithPreview(3));
    ::mkdir((folder + "/x.X3F").c_str(), 0755);
    ::symlink("nowhere.X3F", (folder + "/dangling.X3F").c_str());
    ::symlink("with space.X3F", (folder + "/linked.X3F").c_str());
    ::mkfifo((folder + "/pipe.X3F").c_str(), 0644);
    WriteFile(folder + "/blocked.X3F", FileWithPreview(4));
    ::mkdir((folder + "/blocked.JPG").c_str(), 0755);
    return {
        {"with space.X3F", "DONE"},     {"new\nline.X3F", "DONE"},
        {"bad\xff\xfe.X3F", "DONE"},    {"dangling.X3F", "File Not Found"},
        {"linked.X3F", "DONE"},         {"pipe.X3F", "File Not Found"}, // and the batch does not wait for a writer
        {"blocked.X3F", "Write Error"},
    };
}

} // namespace tamberlin::test
