// Writes the fuzz targets' starting corpus: the layouts the tests build, so
// that the fuzzers start from files that reach every branch of the walk and
// the restore instead of having to discover "SECd" and a pointer first.
//
//   make_fuzz_seeds DIR    writes DIR/walk/*, DIR/restore/* and DIR/rescue/*
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/CameraFile.h"
#include "support/CameraGenerations.h"
#include "support/CardImage.h"
#include "support/X3FBuilder.h"

namespace tamberlin::test {
namespace {

struct Seed {
    std::string name;
    Bytes file;
};

std::vector<Seed> Files()
{
    std::vector<Seed> seeds;
    const CameraFile good = MakeCameraFile();
    seeds.push_back({"camera", good.bytes});
    seeds.push_back({"camera-without-camf", MakeCameraFile({.camfBody = std::nullopt}).bytes});
    {
        CameraFile f = good; // the preview runs past the end
        f.bytes[f.directory + 12 + 4 + 2] = 0x01;
        seeds.push_back({"preview-past-the-end", f.bytes});
    }
    {
        CameraFile f = good; // no directory identifier any more
        f.bytes[f.directory + 3] = 'x';
        seeds.push_back({"directory-damaged", f.bytes});
    }
    seeds.push_back({"camera-cut-short", Slice(good.bytes, 0, good.prop + 6)});
    {
        X3FBuilder b;
        const uint32_t first = b.Image(ImageFormatJpeg, Bytes(4, 1));
        const uint32_t second = b.Image(ImageFormatJpeg, Bytes(8, 2));
        const uint32_t camf = b.Section('c', 8);
        b.Directory({Entry(second, 36), Entry(first, 32), Entry(camf, 12, "CAMF"), Entry(camf, 0, "CAMF")});
        seeds.push_back({"two-previews-and-an-empty-camf", b.Get()});
    }
    {
        X3FBuilder b;
        const uint32_t preview = b.Image(ImageFormatJpeg, {});
        const uint32_t camf = b.Section('c', 8);
        b.Directory({Entry(preview, 20), Entry(camf, 500, "CAMF")});
        seeds.push_back({"short-preview-long-camf", b.Get()});
    }
    {
        X3FBuilder b;
        const uint32_t preview = b.Image(ImageFormatJpeg, Bytes(4, 1));
        b.Directory({Entry(preview, 32), Entry(1000, 4)});
        seeds.push_back({"entry-past-the-end", b.Get()});
    }
    {
        X3FBuilder b;
        b.Image(ImageFormatJpeg, Bytes(8, 1));
        b.Directory({});
        seeds.push_back({"empty-directory", b.Get()});
    }
    {
        X3FBuilder b; // identifiers off the grid, several directories, one at 0
        b.Text("SECd");
        b.Fill(2);
        b.Text("SECi");
        b.Fill(2);
        b.Section('i', 8);
        b.Text("SECd");
        b.Section('p', 8);
        b.Text("SECd");
        b.Section('c', 5);
        seeds.push_back({"identifiers", b.Get()});
    }
    // A photo of each camera generation, so that the headers, sections and
    // Exif of every one are met from the start.
    for (const CameraGeneration& g : Generations()) {
        seeds.push_back({std::string("generation-") + g.name, MakeGenerationFile(g, 1, 400).bytes});
    }
    seeds.push_back({"three-bytes", Bytes{1, 2, 3}});
    seeds.push_back({"pointer-wraps", Bytes{0xF4, 0xFF, 0xFF, 0xFF}});
    return seeds;
}

// Small cards for the rescue: photos on sectors, one whose directory is
// lost, one whose first sector is, old data between them.
std::vector<Seed> Cards()
{
    const Bytes good = MakeCameraFile().bytes;
    const CameraFile large = MakeCameraFile({.headerSize = 600});
    std::vector<Seed> cards;
    {
        Bytes card(4096, 0x5A);
        std::copy(good.begin(), good.end(), card.begin());
        std::copy(good.begin(), good.end(), card.begin() + 1536);
        cards.push_back({"two-photos", card});
    }
    {
        Bytes card(4096, 0);
        std::copy(good.begin(), good.end(), card.begin() + 512);
        std::fill(card.begin() + 512 + MakeCameraFile().directory, card.begin() + 512 + good.size(), 0x33);
        std::copy(good.begin(), good.end(), card.begin() + 2048);
        cards.push_back({"directory-lost", card});
    }
    {
        Bytes card(4096, 0);
        std::copy(large.bytes.begin(), large.bytes.end(), card.begin() + 1024);
        std::fill(card.begin() + 1024, card.begin() + 1536, 0x77);
        cards.push_back({"header-lost", card});
    }
    {
        Bytes card(4096, 0);
        std::copy(good.begin(), good.end(), card.begin() + 1024);
        std::fill(card.begin() + 1024, card.begin() + 1024 + 40, 0);
        cards.push_back({"header-zeroed", card});
    }
    {
        // A FAT card of 512-byte clusters from 0x400 on: a folder listing
        // a photo in three pieces, around two whole ones, deleted.
        const CameraFile split = MakeCameraFile({.raw = Bytes(1000, 0x3C)});
        CardImage card(8192);
        card.Place(0, FatBootSector(1, 1, 1, 16));
        const auto at = [](uint64_t index) { return 0x400 + index * 512; };
        card.Place(at(0), FatFolder(2, {{"SDIM0001X3F", 4, static_cast<uint32_t>(split.bytes.size()), true},
                                        {"SDIM0002X3F", 5, static_cast<uint32_t>(good.size()), true, "SDIM0002.X3F"}}));
        card.PlaceClusters(split.bytes, 512, {at(2), at(4), at(6)});
        card.Place(at(3), good);
        card.Place(at(5), good);
        cards.push_back({"fat-in-pieces", card.Get()});
    }
    {
        // An exFAT card of 512-byte clusters from 0x400 on, its file sets
        // crossing a sector's end.
        CardImage card(4096);
        card.Place(0, ExFatBootSector(2, 9, 0, 6));
        Bytes sets = ExFatFileSet("SDIM0001.X3F", 4, static_cast<uint32_t>(good.size()), true);
        sets.resize(512 - 32, 0);
        card.Place(0x400, Concat({sets, ExFatFileSet("SDIM0002.X3F", 5, static_cast<uint32_t>(good.size()), false)}));
        card.Place(0x800, good);
        card.Place(0xA00, good);
        cards.push_back({"exfat-names", card.Get()});
    }
    {
        // A Quattro photo, and a Merrill one whose end a Quattro one
        // overwrote.
        const Bytes quattro = MakeGenerationFile(GenerationNamed("sd Quattro H"), 1, 400).bytes;
        const Bytes merrill = MakeGenerationFile(GenerationNamed("SD1 Merrill"), 2, 2000).bytes;
        CardImage card(8192);
        card.Place(0, merrill);
        card.Place(1536, quattro);
        card.Place(5120, quattro);
        cards.push_back({"generations", card.Get()});
    }
    return cards;
}

void Write(const std::filesystem::path& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

} // namespace
} // namespace tamberlin::test

int main(int argc, char** argv)
{
    using namespace tamberlin::test;
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fuzz_seeds DIR\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir / "walk");
    std::filesystem::create_directories(dir / "restore");
    std::filesystem::create_directories(dir / "rescue");
    const Bytes camf = MakeCameraFile().Camf();
    for (const Seed& seed : Files()) {
        Write(dir / "walk" / seed.name, seed.file);
        // The restore target's layout: a leading byte whose bit 0 says a
        // camera-info file follows, with its length first.
        Write(dir / "restore" / (seed.name + "-alone"), Concat({Bytes{0}, seed.file}));
        Write(dir / "restore" / (seed.name + "-with-camf"),
              Concat({Bytes{1, static_cast<uint8_t>(camf.size())}, camf, seed.file}));
    }
    // The rescue target's layout: a byte of settings and one of unreadable
    // parts before the card.
    for (const Seed& seed : Cards()) {
        Write(dir / "rescue" / (seed.name + "-plain"), Concat({Bytes{0, 0}, seed.file}));
        Write(dir / "rescue" / (seed.name + "-camf-unreadable"), Concat({Bytes{3, 0x21}, seed.file}));
        Write(dir / "rescue" / (seed.name + "-like"), Concat({Bytes{16, 0}, seed.file}));
    }
    return 0;
}
