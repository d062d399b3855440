// What a restored file holds: the bytes up to the last directory, a new
// directory listing every section found in them, laid out by the plain
// rules (support/RestoreModel.h) on files built by hand, on random damage
// and on files of nothing but identifiers; bytes without an image are no
// X3F file.
#include <random>

#include <gtest/gtest.h>

#include "operations/RestoreX3F.h"
#include "support/CameraFile.h"
#include "support/MemoryFileSystem.h"
#include "support/RecordingHooks.h"
#include "support/RestoreModel.h"
#include "support/RestoreFixture.h"

namespace tamberlin::test {
namespace {

TEST_F(RestoreX3FTest, RebuildsANormalFileByteForByte)
{
    const CameraFile f = MakeCameraFile();
    X3FBuilder expected;
    expected.Raw(Slice(f.bytes, 0, f.directory));
    expected.Directory({Entry(f.preview, f.raw - f.preview, "IMAG"), Entry(f.raw, f.camf - f.raw, "IMA2"),
                        Entry(f.camf, f.prop - f.camf, "CAMF"), Entry(f.prop, f.directory - f.prop, "PROP")});
    EXPECT_EQ(Restore(f.bytes), expected.Get());
    EXPECT_EQ(expected.Get(), f.bytes) << "a whole file comes back as it was";
    EXPECT_TRUE(result.Created());
    EXPECT_EQ(job.StatusText, "IMG_restored.X3F created");
    EXPECT_EQ(job.OutputName, "IMG_restored.X3F");
    EXPECT_EQ(job.CamfPath, "") << "the camera-info file was not needed";
    EXPECT_EQ(fs.Get("/raw/IMG.X3F"), f.bytes) << "the input is never changed";
}

TEST_F(RestoreX3FTest, WithoutADirectoryKeepsTheWholeFilePointerAndAll)
{
    CameraFile f = MakeCameraFile();
    f.bytes[f.directory + 3] = 'x'; // "SECx": not a directory any more
    X3FBuilder expected;
    expected.Raw(f.bytes);
    expected.Directory({Entry(f.preview, f.raw - f.preview, "IMA2"), Entry(f.raw, f.camf - f.raw, "IMA2"),
                        Entry(f.camf, f.prop - f.camf, "CAMF"),
                        Entry(f.prop, static_cast<uint32_t>(f.bytes.size()) - f.prop, "PROP")});
    EXPECT_EQ(Restore(f.bytes), expected.Get());
}

TEST_F(RestoreX3FTest, BytesWithoutAnImageAreNoX3FFile)
{
    X3FBuilder imageAfterTheDirectory;
    imageAfterTheDirectory.Section('p', 40);
    imageAfterTheDirectory.Directory({});
    imageAfterTheDirectory.Section('i', 40);
    const struct {
        const char* name;
        Bytes input;
    } cases[] = {
        {"a text file", Bytes{'r', 'e', 'a', 'd', ' ', 'm', 'e', '\n'}},
        {"a JPEG file renamed", Concat({Bytes{0xFF, 0xD8, 0xFF, 0xE0}, Bytes(200, 0x20), Bytes{0xFF, 0xD9}})},
        {"camera information and properties only",
         MakeCameraFile({.preview = std::nullopt, .raw = std::nullopt}).bytes},
        {"its only image past the directory", imageAfterTheDirectory.Get()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Restore(c.input), std::nullopt) << c.name;
        EXPECT_EQ(result.outcome, Outcome::CorruptFile) << c.name;
        EXPECT_EQ(job.StatusText, "Corrupt File") << c.name;
        EXPECT_FALSE(fs.Has("/raw/IMG_restored.X3F")) << c.name;
    }
}

TEST_F(RestoreX3FTest, LaysOutTheFileTheWayTheRulesSay)
{
    // Each case: the input, built by hand, and what must be listed.
    struct Case {
        const char* name;
        Bytes input;
    };
    std::vector<Case> cases;
    {
        X3FBuilder b; // identifiers off the 4-byte grid, or of unknown kinds
        b.Fill(2);
        b.Text("SECi");
        b.Fill(2);
        b.Text("SECx");
        b.Text("SECI");
        b.Section('p', 8);
        cases.push_back({"ignored identifiers", b.Get()});
    }
    {
        X3FBuilder b; // the same in a file large enough to be read in big blocks
        b.Fill(4000);
        for (uint8_t shift : {1, 2, 3, 0}) {
            b.Fill(shift);
            b.Text("SECi");
            b.Fill(4u - shift);
        }
        b.Section('c', 3000);
        cases.push_back({"ignored identifiers in a large file", b.Get()});
    }
    {
        X3FBuilder b; // an identifier inside another section's data splits it
        b.Image(ImageFormatJpeg, Bytes(8, 1));
        b.Text("SECp");
        b.Fill(8);
        b.Section('c', 4);
        b.Directory({});
        cases.push_back({"identifier inside data", b.Get()});
    }
    {
        X3FBuilder b; // sections after the last directory are not copied, so not listed
        b.Section('i', 8);
        b.Directory({Entry(0, 12)});
        b.Section('p', 8);
        b.Section('c', 8);
        cases.push_back({"identifiers after the last directory", b.Get()});
    }
    {
        X3FBuilder b; // the only directory at offset 0: the whole file is kept
        b.Text("SECd");
        b.Section('i', 8);
        b.Section('c', 4);
        cases.push_back({"directory only at offset 0", b.Get()});
    }
    {
        X3FBuilder b; // several directories: the data end at the last one
        b.Section('i', 8);
        b.Text("SECd");
        b.Section('p', 8);
        b.Text("SECd");
        b.Section('c', 8);
        cases.push_back({"several directories", b.Get()});
    }
    {
        X3FBuilder b; // a size that is not a multiple of 4, and a short last group
        b.Section('i', 9);
        b.Text("SEC");
        cases.push_back({"size not a multiple of 4", b.Get()});
    }
    {
        X3FBuilder b; // a single section
        b.Section('p', 6);
        cases.push_back({"one section", b.Get()});
    }
    {
        X3FBuilder b; // more sections than the old fixed table held
        for (int i = 0; i < 25; ++i) {
            b.Section(i % 2 ? 'i' : 'p', static_cast<size_t>(4 * i), static_cast<uint8_t>(i));
        }
        cases.push_back({"twenty-five sections", b.Get()});
    }
    {
        X3FBuilder b; // no identifier at all
        b.Fill(13);
        cases.push_back({"no sections", b.Get()});
    }
    cases.push_back({"four bytes", Bytes{1, 2, 3, 4}});
    {
        X3FBuilder b; // the sd Quattro's SPPA section, and letters restore does not know
        const uint32_t image = b.Section('i', 8);
        const uint32_t sppa = b.Section('s', 8);
        const uint32_t listed = b.Section('x', 8);
        b.Section('y', 8); // not listed: image data, as far as anyone can tell
        b.Section('c', 8);
        b.Directory({Entry(image, 12, "IMAG"), Entry(sppa, 12, "SPPA"), Entry(listed, 24, "XTRA")});
        cases.push_back({"SPPA, and another letter where the file's directory lists it", b.Get()});
    }
    {
        X3FBuilder b; // what the file's own directory cannot give
        const uint32_t image = b.Section('i', 8);
        const uint32_t props = b.Section('p', 8);
        const uint32_t camf = b.Section('c', 8);
        b.Directory({Entry(image, 12, "I\x01MG"),                      // a type of no capitals: its letter's
                     Entry(props, 12, "IMAG"),                         // a letter that is not the section's
                     Entry(props, 12, "PROX"),                         // a known letter's damaged type: its own
                     Entry(camf + 1, 12, "CAMX"),                      // off the grid
                     Entry(camf + 12, 12, "XTRA"),                     // where no identifier stands
                     Entry(camf, 12, "CAMF"), Entry(camf, 12, "CAM2"), // the first for an offset counts
                     Entry(b.Size(), 12, "DIRX")});                    // the directory itself
        cases.push_back({"types the file's directory cannot give", b.Get()});
    }
    {
        X3FBuilder b; // a directory of another version: no camera's, its types not kept
        const uint32_t image = b.Section('i', 8);
        const uint32_t other = b.Section('x', 8);
        const uint32_t directory = b.Directory({Entry(image, 12, "IMAG"), Entry(other, 12, "XTRA")});
        Bytes bytes = b.Get();
        bytes[directory + 6] = 3;
        cases.push_back({"a directory of another version", bytes});
    }

    for (const Case& c : cases) {
        for (const std::optional<Bytes>& camf : {std::optional<Bytes>(kSavedCamf), std::optional<Bytes>()}) {
            const std::optional<Bytes> expected = ModelRestore(c.input, camf);
            const ModelEnd end = ModelRestoreEnd(c.input, camf);
            EXPECT_EQ(Restore(c.input, camf), expected) << c.name << (camf ? "" : ", no camera-info file");
            EXPECT_EQ(result.NeedsCameraInfo(), end == ModelEnd::NeedsCameraInfo) << c.name;
            EXPECT_EQ(result.outcome == Outcome::CorruptFile, end == ModelEnd::NoImage) << c.name;
            EXPECT_EQ(result.Created(), expected.has_value()) << c.name;
        }
    }
}

TEST_F(RestoreX3FTest, TheListedSectionsAreExactlyTheKeptOnes)
{
    // Identifiers after the last directory, a camera-info one included.
    X3FBuilder b;
    const uint32_t image = b.Section('i', 8);
    const uint32_t directory = b.Directory({Entry(image, 12)});
    b.Section('c', 8);
    const std::optional<Bytes> restored = Restore(b.Get());
    ASSERT_TRUE(restored);
    X3FBuilder expected;
    expected.Raw(Slice(b.Get(), 0, directory));
    expected.Raw(kSavedCamf);
    expected.Directory(
        {Entry(image, directory - image, "IMA2"), Entry(directory, static_cast<uint32_t>(kSavedCamf.size()), "CAMF")});
    EXPECT_EQ(*restored, expected.Get()) << "the camera info after the directory is not copied, so the saved one is";

    // Every entry lies inside the new file.
    MemoryFileSystem check;
    check.Put("r", *restored);
    InputFile file(check);
    EXPECT_EQ(WalkDirectory(file, "r", IsCamfEntry).Status, std::nullopt);
}

TEST_F(RestoreX3FTest, AgreesWithThePlainRulesOnRandomDamage)
{
    std::mt19937 random(2024);
    const char kinds[] = {'i', 'p', 'c', 'd', 'x', 's'};
    const char* types[] = {"IMAG", "IMA2", "PROP", "CAMF", "SPPA", "XTRA", "X\x01\x02\x03", "SECd"};
    for (int round = 0; round < 400; ++round) {
        // Mostly tiny files, some large enough that the scan reads many
        // groups at once.
        Bytes input(round % 10 == 0 ? random() % 200000 + 4 : random() % 300 + 4);
        for (auto& byte : input) {
            byte = static_cast<uint8_t>(random() % 4 == 0 ? 'S' : random());
        }
        const int identifiers = static_cast<int>(random() % (input.size() > 1000 ? 40 : 8));
        for (int k = 0; k < identifiers; ++k) {
            const size_t at = (random() % input.size()) & ~size_t{random() % 5 == 0 ? 0u : 3u};
            const Bytes id = {'S', 'E', 'C', static_cast<uint8_t>(kinds[random() % std::size(kinds)])};
            for (size_t i = 0; i < 4 && at + i < input.size(); ++i) {
                input[at + i] = id[i];
            }
        }
        // Half the time the file ends in a directory of a camera's, whose
        // entries point anywhere with any type.
        if (random() % 2 == 0) {
            X3FBuilder directory;
            std::vector<DirectoryEntry> entries(random() % 12 + 1);
            for (DirectoryEntry& entry : entries) {
                const uint32_t offset =
                    static_cast<uint32_t>(random() % input.size()) & ~uint32_t{random() % 4 == 0 ? 0u : 3u};
                entry = Entry(offset, 12, types[random() % std::size(types)]);
            }
            input.resize(input.size() / 4 * 4);
            directory.Raw(input);
            directory.Directory(entries);
            input = directory.Get();
        }
        // No camera-info file, one that holds something else, or a section.
        std::optional<Bytes> camf;
        if (random() % 4 != 0) {
            camf = Bytes(random() % 60, 0x42);
            if (random() % 3 != 0 && camf->size() >= 4) {
                std::copy_n("SECc", 4, camf->begin());
            }
        }
        const std::optional<Bytes> expected = ModelRestore(input, camf);
        ASSERT_EQ(Restore(input, camf), expected) << "round " << round;
        if (expected) {
            ASSERT_EQ(job.StatusText, "IMG_restored.X3F created");
        }
    }
}

TEST_F(RestoreX3FTest, AFileOfNothingButIdentifiersIsRestoredAsTheRulesSay)
{
    // Around the number of sections a restore holds in memory (a thousand
    // or so), below it and far above, with the directory in several places.
    const struct {
        const char* name;
        Bytes input;
    } cases[] = {
        {"identifiers only", Identifiers(3000, 'i')},
        {"camera info among them", Concat({Identifiers(2000, 'i'), Identifiers(1, 'c'), Identifiers(900, 'p')})},
        {"a directory after them", Concat({Identifiers(2500, 'p'), Identifiers(1, 'd'), Identifiers(10, 'c')})},
        {"most of them after the directory",
         Concat({Identifiers(10, 'i'), Identifiers(1, 'd'), Identifiers(3000, 'c')})},
        {"as many as are held", Identifiers(1024, 'i')},
        {"one more", Identifiers(1025, 'i')},
        {"one more, then a directory and more",
         Concat({Identifiers(1025, 'i'), Identifiers(1, 'd'), Identifiers(5, 'p')})},
    };
    for (const auto& c : cases) {
        for (const std::optional<Bytes>& camf : {std::optional<Bytes>(kSavedCamf), std::optional<Bytes>()}) {
            const std::optional<Bytes> expected = ModelRestore(c.input, camf);
            EXPECT_EQ(Restore(c.input, camf), expected) << c.name << (camf ? "" : ", no camera-info file");
            EXPECT_EQ(result.Created(), expected.has_value()) << c.name;
        }
    }
}

} // namespace
} // namespace tamberlin::test
