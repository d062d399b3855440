// tamberlin-thumbnailer: each generation's photo through it, checked by its
// picture; and the program as the thumbnail factories run it, by its
// .thumbnailer file's command, with its exit statuses and its output that
// appears whole or not at all.
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/FaultyFileSystem.h"
#include "support/MemoryFileSystem.h"
#include "support/TempDir.h"
#include "support/ThumbnailCases.h"
#include "thumbnails/posix/Thumbnailer.h"

namespace tamberlin::thumbnails {
namespace {

using test::Bytes;
using test::Rgb;

struct Png {
    int width = 0, height = 0;
    Bytes rgb;
    Rgb At(int x, int y) const
    {
        const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
        return {rgb[at], rgb[at + 1], rgb[at + 2]};
    }
};

std::optional<Png> DecodePng(const Bytes& file)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) {
        return std::nullopt;
    }
    image.format = PNG_FORMAT_RGB;
    Png png{static_cast<int>(image.width), static_cast<int>(image.height), Bytes(PNG_IMAGE_SIZE(image))};
    if (!png_image_finish_read(&image, nullptr, png.rgb.data(), 0, nullptr)) {
        return std::nullopt;
    }
    return png;
}

// The thumbnail's size and corners are the case's.
void ExpectPicture(const test::ThumbnailCase& c, const Png& png)
{
    EXPECT_EQ(test::WhatDiffers(c, png.width, png.height, [&png](int x, int y) { return png.At(x, y); }), "");
}

TEST(Thumbnailer, MakesEachGenerationsThumbnailTurnedAsThePhotoWasTakenOrNone)
{
    for (const test::ThumbnailCase& c : test::ThumbnailCases()) {
        test::MemoryFileSystem fs;
        fs.Put("/photos/IMG.X3F", c.file);
        const int status = RunThumbnailer({"-s", "256", "/photos/IMG.X3F", "/tmp/thumb.png"}, fs);
        if (!c.Gives()) {
            EXPECT_EQ(status, kNoThumbnail) << c.name;
            EXPECT_FALSE(fs.Has("/tmp/thumb.png")) << c.name;
            continue;
        }
        ASSERT_EQ(status, kWritten) << c.name;
        const std::optional<Png> png = DecodePng(fs.Get("/tmp/thumb.png"));
        ASSERT_TRUE(png) << c.name;
        ExpectPicture(c, *png);
    }
}

TEST(Thumbnailer, FitsTheSizeAskedForAndRefusesWrongArguments)
{
    test::MemoryFileSystem fs;
    fs.Put("/p.X3F", test::ThumbnailCases().front().file);
    const struct {
        std::vector<std::string> arguments;
        int status;
        int width, height;
    } cases[] = {
        {{"-s", "128", "/p.X3F", "/t.png"}, kWritten, 128, 85},
        {{"--size", "1024", "/p.X3F", "/t.png"}, kWritten, 1024, 683},
        {{"/p.X3F", "/t.png"}, kWritten, kDefaultSize, 171},
        {{"-s", "0", "/p.X3F", "/t.png"}, kUsage, 0, 0},
        {{"-s", "12x", "/p.X3F", "/t.png"}, kUsage, 0, 0},
        {{"-s", "128", "/p.X3F"}, kUsage, 0, 0},
        {{"--large", "/p.X3F", "/t.png"}, kUsage, 0, 0},
        {{"-s", "128", "/p.X3F", "/p.X3F"}, kNotWritten, 0, 0},
        {{"/missing.X3F", "/t.png"}, kNoThumbnail, 0, 0},
    };
    for (const auto& c : cases) {
        fs.Remove("/t.png");
        EXPECT_EQ(RunThumbnailer(c.arguments, fs), c.status) << c.arguments[1];
        if (c.status == kWritten) {
            const std::optional<Png> png = DecodePng(fs.Get("/t.png"));
            ASSERT_TRUE(png);
            EXPECT_EQ(png->width, c.width);
            EXPECT_EQ(png->height, c.height);
        } else {
            EXPECT_FALSE(fs.Has("/t.png")) << c.arguments[1];
        }
    }
    EXPECT_EQ(fs.Get("/p.X3F"), test::ThumbnailCases().front().file);
}

TEST(Thumbnailer, LeavesWhatWasThereWhenTheDiskFails)
{
    // A file with bytes at the output already: a failure leaves it as it
    // was, and no other file.
    using test::Faults;
    const Bytes photo = test::ThumbnailCases().front().file;
    const struct {
        const char* what;
        Faults faults;
        int status;
    } cases[] = {
        {"the first write", Faults::WriteFailsAt(0), kNotWritten},
        {"the image data", Faults::WriteFailsAt(20'000), kNotWritten},
        {"the last bytes", Faults::WriteFailsAt(130'000), kNotWritten},
        {"the output's start", Faults::CreateFails(), kNotWritten},
        {"putting it in place", Faults::CommitFails(), kNotWritten},
        {"the photo's preview", Faults::ReadFailsAt(photo.size() / 2), kNoThumbnail},
    };
    for (const auto& c : cases) {
        test::MemoryFileSystem memory;
        memory.Put("/p.X3F", photo);
        memory.Put("/t.png", Bytes{1, 2, 3});
        test::FaultyFileSystem faulty(memory, c.faults);
        EXPECT_EQ(RunThumbnailer({"/p.X3F", "/t.png"}, faulty), c.status) << c.what;
        EXPECT_EQ(memory.Get("/t.png"), (Bytes{1, 2, 3})) << c.what;
        EXPECT_EQ(memory.FileCount(), 2u) << c.what;
    }
}

// The command of the .thumbnailer file the package installs, with the
// factory's %s, %i and %o put in, as the factories do.
std::vector<std::string> FactoryCommand(int size, const std::string& input, const std::string& output)
{
    std::ifstream entry(TAMBERLIN_THUMBNAILER_ENTRY);
    std::string line;
    while (std::getline(entry, line) && line.rfind("Exec=", 0) != 0) {
    }
    std::istringstream words(line.substr(5));
    std::vector<std::string> command;
    for (std::string word; words >> word;) {
        command.push_back(word == "%s" ? std::to_string(size) : word == "%i" ? input : word == "%o" ? output : word);
    }
    return command;
}

// Runs command with the thumbnailer built in place of the one on the path.
int RunCommand(const std::vector<std::string>& command)
{
    const test::TempDir outputs;
    return test::StartProgram(TAMBERLIN_THUMBNAILER, {command.begin() + 1, command.end()}, outputs.Path(), {},
                              outputs / "out", outputs / "err")
        ->Wait();
}

TEST(Thumbnailer, RunsAsTheFactoriesRunItAndWritesWholeOrNothing)
{
    test::TempDir dir;
    const std::vector<test::ThumbnailCase> cases = test::ThumbnailCases();
    test::WriteFile(dir / "IMG.X3F", cases.front().file);
    test::WriteFile(dir / "SD10.X3F", cases.at(10).file);
    // tumbler hands over a file it made; GNOME's factory a name in a folder
    // of its own.
    test::WriteFile(dir / "tumbler-1.png", Bytes{});
    std::vector<std::string> command = FactoryCommand(128, dir / "IMG.X3F", dir / "tumbler-1.png");
    ASSERT_EQ(command.size(), 5u) << "the .thumbnailer file's Exec line";
    ASSERT_EQ(RunCommand(command), kWritten);
    const std::optional<Png> png = DecodePng(test::ReadFile(dir / "tumbler-1.png"));
    ASSERT_TRUE(png);
    EXPECT_EQ(png->width, 128);

    EXPECT_EQ(RunCommand(FactoryCommand(128, dir / "SD10.X3F", dir / "none.png")), kNoThumbnail);
    EXPECT_EQ(RunCommand(FactoryCommand(128, dir / "IMG.X3F", dir / "no/such/folder.png")), kNotWritten);
    EXPECT_EQ(RunCommand({"tamberlin-thumbnailer", "-s"}), kUsage);
    // Nothing but the three files the test made: no temporary left behind.
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"IMG.X3F", "SD10.X3F", "tumbler-1.png"}));
}

// Every byte of the file open at fd, read through that descriptor.
Bytes ReadThrough(int fd)
{
    Bytes bytes;
    uint8_t block[65536];
    for (ssize_t n; (n = ::pread(fd, block, sizeof block, static_cast<off_t>(bytes.size()))) > 0;) {
        bytes.insert(bytes.end(), block, block + n);
    }
    return bytes;
}

TEST(Thumbnailer, FillsTheEmptyFileAFactoryHoldsOpenAndPutsAnyOtherBesideIt)
{
    // tumbler makes its temporary file and reads the thumbnail back through
    // the descriptor it holds: only the file itself, filled, shows it. A
    // file with bytes in it is no factory's, and is replaced whole.
    const std::vector<test::ThumbnailCase> photos = test::ThumbnailCases();
    const struct {
        const char* what;
        const Bytes& photo;
        Bytes there;
        int status;
        bool heldSeesThumbnail;
    } cases[] = {
        {"an empty file", photos.front().file, {}, kWritten, true},
        {"a file with bytes", photos.front().file, {1, 2, 3}, kWritten, false},
        {"an empty file, no preview", photos.at(10).file, {}, kNoThumbnail, false},
    };
    for (const auto& c : cases) {
        const test::TempDir dir;
        test::WriteFile(dir / "IMG.X3F", c.photo);
        test::WriteFile(dir / "factory.png", c.there);
        const int held = ::open((dir / "factory.png").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(held, 0) << c.what;
        EXPECT_EQ(RunCommand(FactoryCommand(128, dir / "IMG.X3F", dir / "factory.png")), c.status) << c.what;
        const Bytes throughHeld = ReadThrough(held);
        ::close(held);
        const Bytes atName = test::ReadFile(dir / "factory.png");
        if (c.heldSeesThumbnail) {
            const std::optional<Png> png = DecodePng(throughHeld);
            ASSERT_TRUE(png) << c.what << ": " << throughHeld.size() << " bytes through the held file";
            EXPECT_EQ(png->width, 128) << c.what;
        } else {
            EXPECT_EQ(throughHeld, c.there) << c.what;
        }
        if (c.status == kWritten) {
            const std::optional<Png> png = DecodePng(atName);
            ASSERT_TRUE(png) << c.what;
            EXPECT_EQ(png->width, 128) << c.what;
        } else {
            EXPECT_EQ(atName, c.there) << c.what;
        }
        EXPECT_EQ(dir.Names(), (std::vector<std::string>{"IMG.X3F", "factory.png"})) << c.what;
    }
}

} // namespace
} // namespace tamberlin::thumbnails
