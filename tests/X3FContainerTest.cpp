#include <functional>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/MemoryFileSystem.h"
#include "core/X3FContainer.h"
#include "support/FaultyFileSystem.h"
#include "support/TempDir.h"
#include "support/X3FBuilder.h"

namespace tamberlin::test {
namespace {

WalkResult Walk(const Bytes& bytes, EntryTest test)
{
    MemoryFileSystem memory;
    memory.Put("f.X3F", bytes);
    InputFile file(memory);
    return WalkDirectory(file, "f.X3F", test);
}

struct WalkCase {
    const char* name;
    std::function<Bytes()> file;
    EntryTest test;
    std::string status;
    uint32_t offset;
    uint32_t length;
};

// A header, a JPEG preview, a camera-info section and their directory.
Bytes GoodFile(uint32_t* jpegAt = nullptr, uint32_t* camfAt = nullptr)
{
    X3FBuilder b;
    b.Fill(8);
    const uint32_t jpeg = b.Image(ImageFormatJpeg, Bytes(40, 0xD8));
    const uint32_t camf = b.Section('c', 20);
    b.Directory({Entry(jpeg, 68), Entry(camf, 24, "CAMF")});
    if (jpegAt)
        *jpegAt = jpeg;
    if (camfAt)
        *camfAt = camf;
    return b.Get();
}

TEST(WalkDirectory, FindsTheSectionsAReaderWantsAndRejectsBadDirectories)
{
    const WalkCase cases[] = {
        {"well formed, JPEG", [] { return GoodFile(); }, IsJpegImageEntry, "", 8, 68},
        {"well formed, camera info", [] { return GoodFile(); }, IsCamfEntry, "", 76, 24},
        {"empty file", [] { return Bytes{}; }, IsJpegImageEntry, "Zero Length File", 0, 0},
        {"three bytes",
         [] {
             return Bytes{1, 2, 3};
         },
         IsJpegImageEntry, "Zero Length File", 0, 0},
        {"four bytes are walked: no room for a directory",
         [] {
             return Bytes{0, 0, 0, 0};
         },
         IsJpegImageEntry, "Corrupt File", 0, 0},
        {"a pointer that would wrap to the end in 32 bits",
         [] {
             return Bytes{0xF4, 0xFF, 0xFF, 0xFF};
         },
         IsJpegImageEntry, "Corrupt File", 0, 0},
        {"a pointer byte of 0x80 or more is not negative",
         [] {
             X3FBuilder b;
             b.Fill(64);
             b.U32(0x80000010);
             return b.Get();
         },
         IsJpegImageEntry, "Corrupt File", 0, 0},
        {"pointer past the end",
         [] {
             Bytes f = GoodFile();
             f.back() = 0x7F;
             return f;
         },
         IsJpegImageEntry, "Corrupt File", 0, 0},
        {"a directory without entries is normal",
         [] {
             X3FBuilder b;
             b.Image(ImageFormatJpeg, Bytes(8, 1));
             b.Directory({});
             return b.Get();
         },
         IsJpegImageEntry, "", 0, 0},
        {"entries that do not end at the pointer",
         [] {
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
             return b.Get();
         },
         IsJpegImageEntry, "Corrupt File", 0, 0},
        {"two previews: the later entry wins whatever the file order",
         [] {
             X3FBuilder b;
             const uint32_t first = b.Image(ImageFormatJpeg, Bytes(4, 1));
             const uint32_t second = b.Image(ImageFormatJpeg, Bytes(8, 2));
             b.Directory({Entry(second, 36), Entry(first, 32)});
             return b.Get();
         },
         IsJpegImageEntry, "", 0, 32},
        {"a match followed by an entry past the end",
         [] {
             X3FBuilder b;
             const uint32_t jpeg = b.Image(ImageFormatJpeg, Bytes(4, 1));
             b.Directory({Entry(jpeg, 32), Entry(1000, 4)});
             return b.Get();
         },
         IsJpegImageEntry, "Corrupt File", 0, 0},
        {"an offset equal to the file size passes, one more does not",
         [] {
             X3FBuilder b;
             const uint32_t jpeg = b.Image(ImageFormatJpeg, Bytes(4, 1));
             const uint32_t size = b.Size() + 12 + 2 * 12 + 4;
             b.Directory({Entry(size, 50), Entry(jpeg, 32)});
             return b.Get();
         },
         IsJpegImageEntry, "", 0, 32},
        {"one past the file size",
         [] {
             X3FBuilder b;
             const uint32_t jpeg = b.Image(ImageFormatJpeg, Bytes(4, 1));
             const uint32_t size = b.Size() + 12 + 2 * 12 + 4;
             b.Directory({Entry(jpeg, 32), Entry(size + 1, 50)});
             return b.Get();
         },
         IsJpegImageEntry, "Corrupt File", 0, 0},
        {"an offset in the last 12 bytes has no format byte; later entries still count",
         [] {
             X3FBuilder b;
             const uint32_t jpeg = b.Image(ImageFormatJpeg, Bytes(4, 1));
             const uint32_t size = b.Size() + 12 + 2 * 12 + 4;
             b.Directory({Entry(size - 6, 50), Entry(jpeg, 32)});
             return b.Get();
         },
         IsJpegImageEntry, "", 0, 32},
        {"a later match of length 0 hides an earlier one",
         [] {
             X3FBuilder b;
             const uint32_t jpeg = b.Image(ImageFormatJpeg, Bytes(4, 1));
             b.Directory({Entry(jpeg, 32), Entry(jpeg, 0)});
             return b.Get();
         },
         IsJpegImageEntry, "", 0, 0},
        {"only the low byte of the data format counts",
         [] {
             X3FBuilder b;
             const uint32_t jpeg = b.Image(0x112, Bytes(4, 1));
             b.Directory({Entry(jpeg, 32, "XXXX")});
             return b.Get();
         },
         IsJpegImageEntry, "", 0, 32},
        {"another data format is not a preview",
         [] {
             X3FBuilder b;
             const uint32_t raw = b.Image(30, Bytes(4, 1));
             b.Directory({Entry(raw, 32)});
             return b.Get();
         },
         IsJpegImageEntry, "", 0, 0},
        {"a camera-info type must match in all four bytes",
         [] {
             X3FBuilder b;
             const uint32_t camf = b.Section('c', 8);
             b.Directory({Entry(camf, 12, "CAMF"), Entry(camf, 5, "camf"), Entry(camf, 6, std::string("CAM\0", 4)),
                          Entry(camf, 7, "CAMG")});
             return b.Get();
         },
         IsCamfEntry, "", 0, 12},
    };
    for (const WalkCase& c : cases) {
        const WalkResult result = Walk(c.file(), c.test);
        EXPECT_EQ(result.Status, c.status) << c.name;
        EXPECT_EQ(result.Length, c.length) << c.name;
        if (c.length != 0 && c.offset != 0) {
            EXPECT_EQ(result.Offset, c.offset) << c.name;
        }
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
        b.Directory(std::vector<DirectoryEntry>(n, Entry(section, 16, "PROP")));
        visits = 0;
        EXPECT_EQ(Walk(b.Get(), CountVisits).Status, "");
        EXPECT_EQ(visits, static_cast<int>(n));
    }
}

TEST(WalkDirectory, TheFilesStayOpenAndAMissingFileIsNotFound)
{
    MemoryFileSystem fs;
    uint32_t jpeg = 0;
    fs.Put("good.X3F", GoodFile(&jpeg));
    InputFile file(fs);
    const WalkResult result = WalkDirectory(file, "good.X3F", IsJpegImageEntry);
    ASSERT_TRUE(file.IsOpen());
    // The test's reads do not disturb a later read of the kept section.
    file.Seek(uint64_t{result.Offset} + ImageHeaderSize);
    uint8_t first = 0;
    ASSERT_TRUE(file.ReadByte(first));
    EXPECT_EQ(first, 0xD8);

    InputFile missing(fs);
    EXPECT_EQ(WalkDirectory(missing, "missing.X3F", IsJpegImageEntry).Status, "File Not Found");
}

TEST(WalkDirectory, AReadErrorIsNotMistakenForAnEmptyDirectory)
{
    MemoryFileSystem memory;
    const Bytes file = GoodFile();
    memory.Put("f.X3F", file);
    for (const uint64_t failAt : {uint64_t{file.size() - 2}, uint64_t{file.size() - 20}, uint64_t{20}}) {
        FaultyFileSystem fs(memory, Faults::ReadFailsAt(failAt));
        InputFile input(fs);
        EXPECT_EQ(WalkDirectory(input, "f.X3F", IsJpegImageEntry).Status, "Read Error") << failAt;
    }
}

TEST(WalkDirectory, AFileLargerThanTheFormatCanAddressIsCorrupt)
{
    TempDir dir;
    const std::string path = dir / "huge.X3F";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    // Sparse: takes no room on the disk.
    const bool sized = ::ftruncate(fd, (off_t{1} << 32) + 64) == 0;
    ::close(fd);
    if (!sized) {
        GTEST_SKIP() << "this file system cannot hold a sparse 4 GiB file";
    }
    InputFile file;
    EXPECT_EQ(WalkDirectory(file, path, IsJpegImageEntry).Status, "Corrupt File");
}

} // namespace
} // namespace tamberlin::test
