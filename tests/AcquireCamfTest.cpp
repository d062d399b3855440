#include <gtest/gtest.h>

#include "core/Platform.h"
#include "core/CameraInfoLocation.h"
#include "operations/AcquireCamf.h"
#include "support/CameraFile.h"
#include "support/MemoryFileSystem.h"
#include "support/OutcomePrinting.h"
#include "support/TempDir.h"

namespace tamberlin::test {
namespace {

// A good file: preview, camera info of camfBody bytes after its identifier,
// properties, and a directory listing them.
CameraFile GoodFile(size_t camfBody = 20, uint8_t seed = 1)
{
    return MakeCameraFile({.headerSize = 8,
                           .preview = Bytes(12, 0xD8),
                           .raw = std::nullopt,
                           .camfBody = camfBody,
                           .camfSeed = seed,
                           .propBody = 8});
}

class AcquireCamfTest : public ::testing::Test {
protected:
    std::string Acquire(const std::string& input, FileSystem& through)
    {
        job.InputPath = input;
        job.OutputPath = "X3F.CMF";
        const Outcome outcome = AcquireCamf(job, through);
        EXPECT_EQ(job.StatusText, OutcomeText(outcome)) << "the text is the outcome's";
        return job.StatusText;
    }
    std::string Acquire(const std::string& input) { return Acquire(input, fs); }

    MemoryFileSystem fs;
    JobRecord job;
};

TEST_F(AcquireCamfTest, SavesTheCameraInformationSectionByteForByte)
{
    const CameraFile good = GoodFile();
    fs.Put("good.X3F", good.bytes);
    job.StatusText = "an earlier text from another command";
    EXPECT_EQ(Acquire("good.X3F"), "Camera info extracted");
    EXPECT_EQ(fs.Get("X3F.CMF"), good.Camf());
    // Again and again: the same text, never appended to.
    EXPECT_EQ(Acquire("good.X3F"), "Camera info extracted");
    EXPECT_EQ(Acquire("good.X3F"), "Camera info extracted");
    EXPECT_EQ(fs.Get("X3F.CMF"), good.Camf());
}

TEST_F(AcquireCamfTest, TheLaterOfTwoCameraInfoEntriesWins)
{
    X3FBuilder b;
    const uint32_t first = b.Section('c', 8, 1);
    const uint32_t second = b.Section('c', 12, 2);
    b.Directory({Entry(second, 16, "CAMF"), Entry(first, 12, "CAMF")});
    fs.Put("two.X3F", b.Get());
    EXPECT_EQ(Acquire("two.X3F"), "Camera info extracted");
    EXPECT_EQ(fs.Get("X3F.CMF"), Slice(b.Get(), first, 12));
}

TEST_F(AcquireCamfTest, ASmallerSectionReplacesTheWholeOldFile)
{
    fs.Put("big.X3F", GoodFile(200, 3).bytes);
    fs.Put("small.X3F", GoodFile(8, 4).bytes);
    Acquire("big.X3F");
    EXPECT_EQ(Acquire("small.X3F"), "Camera info extracted");
    EXPECT_EQ(fs.Get("X3F.CMF"), GoodFile(8, 4).Camf());
}

TEST_F(AcquireCamfTest, EveryFailureLeavesTheSavedFileAsItWas)
{
    const Bytes saved = {'S', 'E', 'C', 'c', 'o', 'l', 'd'};
    X3FBuilder noCamf;
    noCamf.Directory({Entry(0, 16, "PROP")});
    X3FBuilder lengthZero;
    const uint32_t camf = lengthZero.Section('c', 8);
    lengthZero.Directory({Entry(camf, 12, "CAMF"), Entry(camf, 0, "CAMF")});
    X3FBuilder badEntry;
    const uint32_t camf2 = badEntry.Section('c', 8);
    badEntry.Directory({Entry(camf2, 12, "CAMF"), Entry(9999, 4, "PROP")});
    X3FBuilder pastTheEnd;
    const uint32_t camf3 = pastTheEnd.Section('c', 8);
    pastTheEnd.Directory({Entry(camf3, 500, "CAMF")});
    X3FBuilder atTheEnd;
    atTheEnd.Section('c', 8);
    atTheEnd.Directory({Entry(atTheEnd.Size() + 12 + 12 + 4, 4, "CAMF")});

    const struct {
        const char* name;
        Bytes file;
        std::string outcome;
    } cases[] = {
        {"no camera-info entry", noCamf.Get(), "Camf Not Found"},
        {"the last one has length 0", lengthZero.Get(), "Camf Not Found"},
        {"an entry past the end after a match", badEntry.Get(), "Corrupt File"},
        {"a section running past the end of the file", pastTheEnd.Get(), "Corrupt File"},
        {"a section starting at the end of the file", atTheEnd.Get(), "Corrupt File"},
        {"too short", Bytes{1, 2}, "Zero Length File"},
    };
    for (const auto& c : cases) {
        fs.Put("X3F.CMF", saved);
        fs.Put("bad.X3F", c.file);
        EXPECT_EQ(Acquire("bad.X3F"), c.outcome) << c.name;
        EXPECT_EQ(fs.Get("X3F.CMF"), saved) << c.name;
    }
    EXPECT_EQ(Acquire("missing.X3F"), "File Not Found");
    EXPECT_EQ(fs.Get("X3F.CMF"), saved);
}

TEST_F(AcquireCamfTest, WritesOnlyIntoAFolderThatExistsAndNeverOverItsInput)
{
    TempDir dir;
    WriteFile(dir / "good.X3F", GoodFile().bytes);
    job.InputPath = dir / "good.X3F";
    job.OutputPath = dir / "data/tamberlin/X3F.CMF";
    // No folder is made on the way: a mistyped path fails as it is.
    EXPECT_EQ(AcquireCamf(job, RealFileSystem()), Outcome::WriteError);
    EXPECT_FALSE(Exists(dir / "data"));
    // The program's own place is made by its callers, when first needed.
    ASSERT_TRUE(MakeCameraInfoFolder(job.OutputPath, RealFileSystem()));
    EXPECT_EQ(AcquireCamf(job, RealFileSystem()), Outcome::CameraInfoExtracted);
    EXPECT_EQ(job.StatusText, "Camera info extracted");
    EXPECT_EQ(ReadFile(job.OutputPath), GoodFile().Camf());

    // The good file chosen is the camera-info file itself.
    job.InputPath = job.OutputPath = dir / "good.X3F";
    EXPECT_EQ(AcquireCamf(job, RealFileSystem()), Outcome::WriteError);
    EXPECT_EQ(job.StatusText, "Write Error");
    EXPECT_EQ(ReadFile(dir / "good.X3F"), GoodFile().bytes);

    // A folder that cannot exist: a file stands where it should be.
    job.InputPath = dir / "good.X3F";
    job.OutputPath = dir / "good.X3F/X3F.CMF";
    EXPECT_EQ(AcquireCamf(job, RealFileSystem()), Outcome::WriteError);
    EXPECT_EQ(job.StatusText, "Write Error");
}

} // namespace
} // namespace tamberlin::test
