#include <random>

#include <gtest/gtest.h>

#include "core/Platform.h"
#include "core/x3f/X3FContainer.h"
#include "support/CameraFile.h"
#include "support/FaultyFileSystem.h"
#include "support/MemoryFileSystem.h"
#include "support/OutcomePrinting.h"
#include "support/PatternFileSystem.h"
#include "support/TempDir.h"
#include "support/TestPlatform.h"
#include "support/WalkModel.h"

namespace tamberlin::test {
namespace {

WalkResult Walk(const Bytes& bytes, EntryTest test, Keep keep = Keep::Last)
{
    MemoryFileSystem memory;
    memory.Put("f.X3F", bytes);
    InputFile file(memory);
    return WalkDirectory(file, "f.X3F", test, keep);
}

// A header, a JPEG preview, a camera-info section and their directory.
CameraFile GoodFile()
{
    return MakeCameraFile(
        {.headerSize = 8, .preview = Bytes(40, 0xD8), .raw = std::nullopt, .camfBody = 20, .propBody = std::nullopt});
}

// A file and the entry the walk must keep from it (0 and 0: none).
struct Walked {
    Bytes file;
    uint32_t offset = 0;
    uint32_t length = 0;
};

struct WalkCase {
    const char* name;
    Walked walked;
    EntryTest test;
    std::optional<Outcome> status;
};

std::vector<WalkCase> WalkCases()
{
    const CameraFile good = GoodFile();
    std::vector<WalkCase> cases = {
        {"well formed, JPEG", {good.bytes, good.preview, good.previewLength}, IsJpegImageEntry, std::nullopt},
        {"well formed, camera info", {good.bytes, good.camf, good.camfLength}, IsCamfEntry, std::nullopt},
        {"empty file", {Bytes{}}, IsJpegImageEntry, Outcome::ZeroLengthFile},
        {"three bytes", {Bytes{1, 2, 3}}, IsJpegImageEntry, Outcome::ZeroLengthFile},
        {"four bytes are walked: no room for a directory", {Bytes{0, 0, 0, 0}}, IsJpegImageEntry, Outcome::CorruptFile},
        {"a pointer that would wrap to the end in 32 bits",
         {Bytes{0xF4, 0xFF, 0xFF, 0xFF}},
         IsJpegImageEntry,
         Outcome::CorruptFile},
    };
    {
        X3FBuilder b;
        b.Fill(64);
        b.U32(0x80000010);
        cases.push_back(
            {"a pointer byte of 0x80 or more is not negative", {b.Get()}, IsJpegImageEntry, Outcome::CorruptFile});
    }
    {
        Bytes f = good.bytes;
        f.back() = 0x7F;
        cases.push_back({"pointer past the end", {f}, IsJpegImageEntry, Outcome::CorruptFile});
    }
    {
        X3FBuilder b;
        b.Image(ImageFormatJpeg, Bytes(8, 1));
        b.Directory({});
        cases.push_back({"a directory without entries is normal", {b.Get()}, IsJpegImageEntry, std::nullopt});
    }
    {
        X3FBuilder b;
        const uint32_t jpeg = b.Image(ImageFormatJpeg, Bytes(8, 1));
        const uint32_t dir = b.Text("SECd");
        b.U32(0x00020000);
        b.U32(1);
        b.U32(jpeg);
        b.U32(36);
        b.Text("IMA2");
        b.Fill(4, 0);
        b.U32(dir);
        cases.push_back({"entries that do not end at the pointer", {b.Get()}, IsJpegImageEntry, Outcome::CorruptFile});
    }
    {
        X3FBuilder b;
        const uint32_t first = b.Image(ImageFormatJpeg, Bytes(4, 1));
        const uint32_t second = b.Image(ImageFormatJpeg, Bytes(8, 2));
        b.Directory({Entry(second, 36), Entry(first, 32)});
        cases.push_back({"two previews: the later entry wins whatever the file order",
                         {b.Get(), first, 32},
                         IsJpegImageEntry,
                         std::nullopt});
    }
    {
        X3FBuilder b;
        const uint32_t jpeg = b.Image(ImageFormatJpeg, Bytes(4, 1));
        b.Directory({Entry(jpeg, 32), Entry(1000, 4)});
        cases.push_back(
            {"a match followed by an entry past the end", {b.Get()}, IsJpegImageEntry, Outcome::CorruptFile});
    }
    {
        X3FBuilder b;
        const uint32_t jpeg = b.Image(ImageFormatJpeg, Bytes(4, 1));
        const uint32_t size = b.Size() + 12 + 2 * 12 + 4;
        b.Directory({Entry(size, 50), Entry(jpeg, 32)});
        cases.push_back({"an offset equal to the file size passes, one more does not",
                         {b.Get(), jpeg, 32},
                         IsJpegImageEntry,
                         std::nullopt});
    }
    {
        X3FBuilder b;
        const uint32_t jpeg = b.Image(ImageFormatJpeg, Bytes(4, 1));
        const uint32_t size = b.Size() + 12 + 2 * 12 + 4;
        b.Directory({Entry(jpeg, 32), Entry(size + 1, 50)});
        cases.push_back({"one past the file size", {b.Get()}, IsJpegImageEntry, Outcome::CorruptFile});
    }
    {
        X3FBuilder b;
        const uint32_t jpeg = b.Image(ImageFormatJpeg, Bytes(4, 1));
        const uint32_t size = b.Size() + 12 + 2 * 12 + 4;
        b.Directory({Entry(size - 6, 50), Entry(jpeg, 32)});
        cases.push_back({"an offset in the last 12 bytes has no format byte; later entries still count",
                         {b.Get(), jpeg, 32},
                         IsJpegImageEntry,
                         std::nullopt});
    }
    {
        X3FBuilder b;
        const uint32_t jpeg = b.Image(ImageFormatJpeg, Bytes(4, 1));
        b.Directory({Entry(jpeg, 32), Entry(jpeg, 0)});
        cases.push_back(
            {"a later match of length 0 hides an earlier one", {b.Get(), jpeg, 0}, IsJpegImageEntry, std::nullopt});
    }
    {
        X3FBuilder b;
        b.Fill(4);
        const uint32_t jpeg = b.Image(0x112, Bytes(4, 1));
        b.Directory({Entry(jpeg, 32, "XXXX")});
        cases.push_back(
            {"only the low byte of the data format counts", {b.Get(), jpeg, 32}, IsJpegImageEntry, std::nullopt});
    }
    {
        X3FBuilder b;
        const uint32_t raw = b.Image(30, Bytes(4, 1));
        b.Directory({Entry(raw, 32)});
        cases.push_back({"another data format is not a preview", {b.Get()}, IsJpegImageEntry, std::nullopt});
    }
    {
        X3FBuilder b;
        b.Fill(8);
        const uint32_t camf = b.Section('c', 8);
        b.Directory({Entry(camf, 12, "CAMF"), Entry(camf, 5, "camf"), Entry(camf, 6, std::string("CAM\0", 4)),
                     Entry(camf, 7, "CAMG")});
        cases.push_back(
            {"a camera-info type must match in all four bytes", {b.Get(), camf, 12}, IsCamfEntry, std::nullopt});
    }
    return cases;
}

TEST(WalkDirectory, FindsTheSectionsAReaderWantsAndRejectsBadDirectories)
{
    for (const WalkCase& c : WalkCases()) {
        const WalkResult result = Walk(c.walked.file, c.test);
        EXPECT_EQ(result.Status, c.status) << c.name;
        // The kept entry, in every row: 0 and 0 when none was kept, and on
        // every failure, whatever was kept before it.
        EXPECT_EQ(result.Offset, c.walked.offset) << c.name;
        EXPECT_EQ(result.Length, c.walked.length) << c.name;
    }
}

int visits = 0;
bool CountVisits(const DirectoryEntry&, InputFile&)
{
    ++visits;
    return false;
}

TEST(WalkDirectory, VisitsEachEntryExactlyOnce)
{
    for (uint32_t n : {0u, 1u, 5u, 40u}) {
        X3FBuilder b;
        const uint32_t section = b.Section('p', 12);
        std::vector<DirectoryEntry> entries;
        for (uint32_t i = 0; i < n; ++i) {
            entries.push_back(Entry(section, 16 + i, "PROP")); // equal entries are asked about once
        }
        b.Directory(entries);
        visits = 0;
        EXPECT_EQ(Walk(b.Get(), CountVisits).Status, std::nullopt);
        EXPECT_EQ(visits, static_cast<int>(n));
    }
}

// Both entry tests, as their readers keep what passes, with the plain rule
// each stands for.
const struct {
    EntryTest test;
    ModelTest model;
    Keep keep;
} kTestsAndModels[] = {{IsJpegImageEntry, ModelTest::Jpeg, kPreviewKeep}, {IsCamfEntry, ModelTest::Camf, Keep::Last}};

TEST(WalkDirectory, RunsOfEqualEntriesEndAsTheRulesSay)
{
    // A JPEG preview, a raw image, and directories of runs of a few kinds of
    // entry, some runs longer than a read window, so that a run breaks off
    // anywhere: by a match, an entry of length 0, one past the end, one too
    // few bytes before the pointer.
    std::mt19937 random(11);
    for (int round = 0; round < 200; ++round) {
        X3FBuilder b;
        const uint32_t jpeg = b.Image(ImageFormatJpeg, Bytes(8, 1));
        const uint32_t raw = b.Image(30, Bytes(8, 2));
        const DirectoryEntry kinds[] = {Entry(jpeg, 36), Entry(raw, 36, "CAMF"), Entry(jpeg, 0),
                                        Entry(0, 0),     Entry(raw, 36),         Entry(1u << 30, 4)};
        std::vector<DirectoryEntry> entries;
        const int runs = static_cast<int>(random() % 6);
        for (int run = 0; run < runs; ++run) {
            const DirectoryEntry& kind = kinds[random() % (run + 1 == runs ? 6 : 5)];
            const size_t length = random() % 3 == 0 ? random() % 3000 : random() % 4 + 1;
            entries.insert(entries.end(), length, kind);
        }
        b.Directory(entries);
        Bytes file = b.Get();
        if (random() % 8 == 0) {
            file.insert(file.end() - 4, {0, 0, 0, 0, 0, 0}); // entries that do not end at the pointer
        }
        for (const auto& [test, model, keep] : kTestsAndModels) {
            const WalkResult result = Walk(file, test, keep);
            const ModelWalkResult expected = ModelWalk(file, model);
            ASSERT_EQ(result.Status, expected.status) << "round " << round;
            if (!expected.status) {
                ASSERT_EQ(result.Offset, expected.offset) << "round " << round;
                ASSERT_EQ(result.Length, expected.length) << "round " << round;
            }
        }
    }
}

TEST(WalkDirectory, AZeroFilledFileCostsNoMoreThanReadingIt)
{
    // What a failing card leaves: the pointer says 0, and the directory is
    // the whole file, millions of equal entries. Each byte is read once, in
    // pieces as large as a plain reader's; no entry test reads on its own.
    for (const uint64_t size : {uint64_t{14'000'000}, uint64_t{16} << 20}) {
        MemoryFileSystem memory;
        PatternFileSystem zeros(memory);
        zeros.Put("/card/IMG.X3F", Bytes{0}, size);
        for (const auto& [test, model, keep] : kTestsAndModels) {
            zeros.reads = 0;
            zeros.bytesRead = 0;
            InputFile file(zeros);
            const WalkResult result = WalkDirectory(file, "/card/IMG.X3F", test, keep);
            EXPECT_EQ(result.Status, ModelWalk(Bytes(size, 0), model).status) << size;
            EXPECT_EQ(result.Length, 0u);
            EXPECT_LE(zeros.bytesRead, size + 64 * 1024) << size;
            EXPECT_LE(zeros.reads, size / (128 * 1024) + 16) << size;
        }
    }
}

TEST(WalkDirectory, TheFilesStayOpenAndAMissingFileIsNotFound)
{
    MemoryFileSystem fs;
    fs.Put("good.X3F", GoodFile().bytes);
    InputFile file(fs);
    const WalkResult result = WalkDirectory(file, "good.X3F", IsJpegImageEntry);
    ASSERT_TRUE(file.IsOpen());
    // The test's reads do not disturb a later read of the kept section.
    file.Seek(uint64_t{result.Offset} + ImageHeaderSize);
    uint8_t first = 0;
    ASSERT_TRUE(file.ReadByte(first));
    EXPECT_EQ(first, 0xD8);

    InputFile missing(fs);
    EXPECT_EQ(WalkDirectory(missing, "missing.X3F", IsJpegImageEntry).Status, Outcome::FileNotFound);
}

TEST(WalkDirectory, AReadErrorIsNotMistakenForAnEmptyDirectory)
{
    MemoryFileSystem memory;
    const Bytes file = GoodFile().bytes;
    memory.Put("f.X3F", file);
    for (const uint64_t failAt : {uint64_t{file.size() - 2}, uint64_t{file.size() - 20}, uint64_t{20}}) {
        FaultyFileSystem fs(memory, Faults::ReadFailsAt(failAt));
        InputFile input(fs);
        EXPECT_EQ(WalkDirectory(input, "f.X3F", IsJpegImageEntry).Status, Outcome::ReadError) << failAt;
    }
}

TEST(WalkDirectory, AFileLargerThanTheFormatCanAddressIsCorrupt)
{
    TempDir dir;
    const std::string path = dir / "huge.X3F";
    // Sparse: takes no room on the disk.
    if (!MakeSparseFile(path, (uint64_t{1} << 32) + 64)) {
        GTEST_SKIP() << "this file system cannot hold a sparse 4 GiB file";
    }
    InputFile file(RealFileSystem());
    EXPECT_EQ(WalkDirectory(file, path, IsJpegImageEntry).Status, Outcome::CorruptFile);
}

} // namespace
} // namespace tamberlin::test
