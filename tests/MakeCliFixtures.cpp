// Writes the camera files that tamberlin-cli's Windows and Linux builds are
// both run on, so that their outputs can be compared byte for byte
// (win32/same-bytes.sh): good ones, damaged ones, and names in other
// scripts; and a small card whose files are gone, card.img, with the
// photos a rescue of it writes in card/, for the scripts that try the
// installed package and the real disk service.
//
//   make_cli_fixtures FOLDER
#include <cstdio>

#include "core/files/Paths.h"
#include "support/AwkwardFolder.h"
#include "support/CameraFile.h"
#include "support/CardImage.h"
#include "support/TempDir.h"

int main(int argc, char** argv)
{
    using namespace tamberlin;
    using namespace tamberlin::test;
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_cli_fixtures FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    const CameraFile good = MakeCameraFile({.preview = Bytes(5000, 0xD8), .camfBody = 3000, .propBody = 200});
    const CameraFile lost = MakeCameraFile({.preview = Bytes(700, 0xD9), .camfBody = std::nullopt});
    Bytes cut = good.bytes; // the directory lost at the end of a card
    cut.resize(good.directory + 10);
    Bytes wild = good.bytes; // a directory that points past the end
    wild.back() = 0x7F;

    const std::pair<std::string, Bytes> files[] = {
        {"good.X3F", good.bytes},
        {"lost.x3f", lost.bytes},
        {"cut.X3F", cut},
        {"wild.X3F", wild},
        {"short.X3F", Bytes{1, 2, 3}},
        {"nojpeg.X3F", MakeCameraFile({.previewFormat = 30}).bytes},
        {kAccentedName, good.bytes},
        {kJapaneseName, lost.bytes},
    };
    for (const auto& [name, bytes] : files) {
        WriteFile(JoinPath(folder, name), bytes);
    }

    // Three photos 64 KiB apart, with no file table: rescued in card order.
    CardImage card(0x40000);
    const std::string photos = JoinPath(folder, "card");
    if (!NewFolder(photos)) {
        std::fprintf(stderr, "make_cli_fixtures: %s could not be made\n", photos.c_str());
        return 1;
    }
    for (uint32_t seed = 1; seed <= 3; ++seed) {
        const CameraFile photo = Photo(seed, 20000, 3000);
        card.Place((seed - 1) * 0x10000, photo.bytes);
        WriteFile(JoinPath(photos, "rescued-000" + std::to_string(seed) + ".X3F"), photo.bytes);
    }
    WriteFile(JoinPath(folder, "card.img"), card.Get());
    return 0;
}
