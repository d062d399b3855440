#include <gtest/gtest.h>

#include "core/Platform.h"
#include "core/job/CameraInfoLocation.h"
#include "operations/AcquireCamf.h"
#include "operations/GoodPhotoStore.h"
#include "words/CameraInfoWords.h"
#include "support/CameraFile.h"
#include "support/CameraGenerations.h"
#include "support/MemoryFileSystem.h"
#include "support/OutcomePrinting.h"
#include "support/TempDir.h"

namespace tamberlin::test {
namespace {

// A good file: preview, camera info of camfBody bytes after its identifier,
// properties, and a directory listing them.
CameraFile GoodFile(size_t camfBody = 40, uint8_t seed = 1)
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
        const Outcome outcome = AcquireCamf(job, through).outcome;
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
    const uint32_t first = b.Section('c', 24, 1);
    const uint32_t second = b.Section('c', 28, 2);
    b.Directory({Entry(second, 32, "CAMF"), Entry(first, 28, "CAMF")});
    fs.Put("two.X3F", b.Get());
    EXPECT_EQ(Acquire("two.X3F"), "Camera info extracted");
    EXPECT_EQ(fs.Get("X3F.CMF"), Slice(b.Get(), first, 28));
}

TEST_F(AcquireCamfTest, ASmallerSectionReplacesTheWholeOldFile)
{
    fs.Put("big.X3F", GoodFile(200, 3).bytes);
    fs.Put("small.X3F", GoodFile(24, 4).bytes);
    Acquire("big.X3F");
    EXPECT_EQ(Acquire("small.X3F"), "Camera info extracted");
    EXPECT_EQ(fs.Get("X3F.CMF"), GoodFile(24, 4).Camf());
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
    // Saved, these would break every restore that splices them in.
    X3FBuilder notCamf;
    const uint32_t props = notCamf.Section('p', 40);
    notCamf.Directory({Entry(props, 44, "CAMF")});
    X3FBuilder shorterThanItsHeader;
    const uint32_t camf4 = shorterThanItsHeader.Section('c', 20);
    shorterThanItsHeader.Directory({Entry(camf4, 24, "CAMF")});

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
        {"a \"CAMF\" entry over another section", notCamf.Get(), "Corrupt File"},
        {"a camera-information section shorter than its header", shorterThanItsHeader.Get(), "Corrupt File"},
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
    EXPECT_EQ(AcquireCamf(job, RealFileSystem()).outcome, Outcome::WriteError);
    EXPECT_FALSE(Exists(dir / "data"));
    // The program's own place is made by its callers, when first needed.
    ASSERT_TRUE(GoodPhotoStore(job.OutputPath).MakePlace(RealFileSystem()));
    EXPECT_EQ(AcquireCamf(job, RealFileSystem()).outcome, Outcome::CameraInfoExtracted);
    EXPECT_EQ(job.StatusText, "Camera info extracted");
    EXPECT_EQ(ReadFile(job.OutputPath), GoodFile().Camf());

    // The good file chosen is the camera-info file itself.
    job.InputPath = job.OutputPath = dir / "good.X3F";
    EXPECT_EQ(AcquireCamf(job, RealFileSystem()).outcome, Outcome::WriteError);
    EXPECT_EQ(job.StatusText, "Write Error");
    EXPECT_EQ(ReadFile(dir / "good.X3F"), GoodFile().bytes);

    // A folder that cannot exist: a file stands where it should be.
    job.InputPath = dir / "good.X3F";
    job.OutputPath = dir / "good.X3F/X3F.CMF";
    EXPECT_EQ(AcquireCamf(job, RealFileSystem()).outcome, Outcome::WriteError);
    EXPECT_EQ(job.StatusText, "Write Error");
}

// A good file of a camera model, its camera information marked by seed.
CameraFile ModelFile(const std::string& model, uint8_t seed)
{
    return MakeCameraFile({.headerSize = 8,
                           .preview = Bytes(12, 0xD8),
                           .raw = std::nullopt,
                           .camfBody = 40,
                           .camfSeed = seed,
                           .model = model});
}

TEST_F(AcquireCamfTest, KeepsEachCamerasInformationApartAndTellsWhatItReplaced)
{
    const std::string camf = "/data/tamberlin/X3F.CMF";
    const CameraFile sd10 = ModelFile("SIGMA SD10", 1);
    const CameraFile dp2 = ModelFile("SIGMA DP2", 2);
    const CameraFile noModel = GoodFile(40, 3);
    fs.Put("/photos/sd10.X3F", sd10.bytes);
    fs.Put("/photos/dp2.X3F", dp2.bytes);
    fs.Put("/photos/plain.X3F", noModel.bytes);
    const auto acquire = [&](const std::string& file) {
        job.InputPath = "/photos/" + file;
        job.OutputPath = camf;
        return AcquireCamf(job, fs, true);
    };

    AcquireResult r = acquire("sd10.X3F");
    EXPECT_EQ(r.outcome, Outcome::CameraInfoExtracted);
    EXPECT_EQ(job.StatusText, "Camera info extracted");
    EXPECT_EQ(r.model, "SIGMA SD10");
    EXPECT_EQ(r.replaced, std::nullopt) << "there was none before";
    const std::string ownSd10 = JoinPath("/data/tamberlin", "X3F-SIGMA SD10.CMF");
    EXPECT_EQ(fs.Get(ownSd10), sd10.Camf());
    EXPECT_EQ(fs.Get(camf), sd10.Camf()) << "the camera-info file keeps its meaning: the last acquired";

    r = acquire("dp2.X3F");
    EXPECT_EQ(r.model, "SIGMA DP2");
    EXPECT_EQ(r.replaced, "SIGMA SD10");
    EXPECT_EQ(ReplacedCamera(r), "replaces the SIGMA SD10's as the last acquired");
    EXPECT_EQ(fs.Get(JoinPath("/data/tamberlin", "X3F-SIGMA DP2.CMF")), dp2.Camf());
    EXPECT_EQ(fs.Get(ownSd10), sd10.Camf()) << "each camera's stays";
    EXPECT_EQ(fs.Get(camf), dp2.Camf());
    const GoodPhotoStore store(camf);
    EXPECT_EQ(store.Cameras(Lent::CameraInfo, fs), (std::vector<std::string>{"SIGMA DP2", "SIGMA SD10"}));
    EXPECT_EQ(store.LastCamera(Lent::CameraInfo, fs), "SIGMA DP2");

    r = acquire("dp2.X3F");
    EXPECT_EQ(r.replaced, std::nullopt) << "the same camera's again";

    // A file that names no camera: the last acquired only.
    r = acquire("plain.X3F");
    EXPECT_EQ(r.model, "");
    EXPECT_EQ(AcquiredCamera(r), "the file names no camera");
    EXPECT_EQ(r.replaced, "SIGMA DP2");
    EXPECT_EQ(fs.Get(camf), noModel.Camf());
    EXPECT_EQ(store.LastCamera(Lent::CameraInfo, fs), "") << "a camera that cannot be told";
    EXPECT_EQ(fs.FileCount(), 6u) << "three photos, the two cameras' own and the last acquired";

    // Saved before cameras were told apart, the camera-info file is of a
    // camera that cannot be told.
    MemoryFileSystem older;
    older.Put(camf, noModel.Camf());
    older.Put("/photos/sd10.X3F", sd10.bytes);
    job.InputPath = "/photos/sd10.X3F";
    r = AcquireCamf(job, older, true);
    EXPECT_EQ(r.replaced, "");
    EXPECT_EQ(ReplacedCamera(r), "replaces the camera info of an unknown camera");

    // A file the user named is only that file.
    job.OutputPath = "/data/mine.cmf";
    r = AcquireCamf(job, fs, false);
    EXPECT_EQ(r.model, "SIGMA SD10");
    EXPECT_EQ(fs.Get("/data/mine.cmf"), sd10.Camf());
    EXPECT_EQ(fs.FileCount(), 7u);
}

TEST_F(AcquireCamfTest, SavesEachGenerationsUnderItsModelAndRefusesCameraInfoOfAnotherGeneration)
{
    const std::string camf = "/data/X3F.CMF";
    const auto acquire = [&](const Bytes& file) {
        fs.Put("/photos/good.X3F", file);
        job.InputPath = "/photos/good.X3F";
        job.OutputPath = camf;
        return AcquireCamf(job, fs, true);
    };
    // The Quattros name their camera only in their preview's Exif.
    for (const CameraGeneration& g : Generations()) {
        const CameraFile good = MakeGenerationFile(g);
        const AcquireResult r = acquire(good.bytes);
        EXPECT_EQ(r.outcome, Outcome::CameraInfoExtracted) << g.name;
        EXPECT_EQ(r.model, g.model) << g.name;
        EXPECT_EQ(fs.Get(JoinPath("/data", std::string("X3F-") + g.model + ".CMF")), good.Camf()) << g.name;
    }

    // A dp2 Quattro file whose camera information is of the DP2's type: no
    // reader decodes a Quattro's raw image with it, and saved it would be
    // spliced into Quattro files.
    const Bytes before = fs.Get(camf);
    CameraFile odd = MakeGenerationFile(GenerationNamed("dp2 Quattro"));
    odd.bytes[odd.camf + CamfTypeOffset] = 4;
    const AcquireResult r = acquire(odd.bytes);
    EXPECT_EQ(r.outcome, Outcome::CorruptFile);
    EXPECT_EQ(job.StatusText, "Corrupt File");
    ASSERT_TRUE(r.mismatch);
    EXPECT_EQ(r.mismatch->camfType, 4u);
    EXPECT_EQ(r.mismatch->generation, Generation::DpQuattro);
    EXPECT_EQ(CamfMismatchText(*r.mismatch),
              "it is a DP1, DP2, SD15, SD1 or Merrill's (type 4), and the photo is from a dp Quattro, which writes "
              "type 5");
    EXPECT_EQ(fs.Get(camf), before) << "nothing was saved";

    // Where the generation cannot be told, no type is ruled out.
    CameraFile unknown = MakeGenerationFile(GenerationNamed("DP2"));
    unknown.bytes[unknown.raw + 12] = 31; // a raw format no source names
    unknown.bytes[unknown.camf + CamfTypeOffset] = 7;
    EXPECT_EQ(acquire(unknown.bytes).outcome, Outcome::CameraInfoExtracted);
}

TEST(GoodPhotoStore, KeepsANameEveryFileSystemTakesWhateverTheFileSays)
{
    const struct {
        std::string model;
        std::string file;
    } cases[] = {
        {"SIGMA SD14", "X3F-SIGMA SD14.CMF"},
        {"SIGMA dp2 Quattro", "X3F-SIGMA dp2 Quattro.CMF"},
        {"../../etc/passwd", "X3F-etc_passwd.CMF"},
        {"a/b\\c:d*?\"<>|", "X3F-a_b_c_d______.CMF"},
        {"...", ""},
        {"  SD9 . ", "X3F-SD9.CMF"},
        {"\x01\x02", ""},
        {"", ""},
        {std::string(300, 'A'), "X3F-" + std::string(64, 'A') + ".CMF"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GoodPhotoStore("/d/X3F.CMF").FileFor(Lent::CameraInfo, c.model),
                  c.file.empty() ? "" : JoinPath("/d", c.file))
            << c.model;
    }
}

} // namespace
} // namespace tamberlin::test
