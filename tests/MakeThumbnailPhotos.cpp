// Writes the photos every thumbnail maker is tried on (support/
// ThumbnailCases.h) as files, for the scripts that try the installed
// thumbnailer through the desktop's thumbnail factories and show them in a
// file manager: photo-NN.X3F, and photos.txt with a line for each, "NAME
// WIDTH HEIGHT WHAT", the thumbnail's size at 256 pixels (0 0 for none).
//
//   make_thumbnail_photos FOLDER
#include <cstdio>
#include <string>

#include "core/files/Paths.h"
#include "support/TempDir.h"
#include "support/ThumbnailCases.h"

int main(int argc, char** argv)
{
    using namespace tamberlin;
    using namespace tamberlin::test;
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_thumbnail_photos FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    std::string listing;
    int number = 0;
    for (const ThumbnailCase& c : ThumbnailCases()) {
        ++number;
        const std::string name = std::string("photo-") + (number < 10 ? "0" : "") + std::to_string(number) + ".X3F";
        WriteFile(JoinPath(folder, name), c.file);
        listing += name + " " + std::to_string(c.width) + " " + std::to_string(c.height) + " " + c.name + "\n";
    }
    WriteFile(JoinPath(folder, "photos.txt"), Bytes(listing.begin(), listing.end()));
    return 0;
}
