// The camera information a restore splices into a file that lost its own:
// the camera's own where cameras are kept apart, a camera-info file that
// holds something else refused, the failure dialog when none fits, a disk
// that fails under it, and never written over.
#include <map>

#include <gtest/gtest.h>

#include "core/Platform.h"
#include "operations/RestoreX3F.h"
#include "words/CameraInfoWords.h"
#include "support/CameraFile.h"
#include "support/CameraGenerations.h"
#include "support/FaultyFileSystem.h"
#include "support/MemoryFileSystem.h"
#include "support/OutcomePrinting.h"
#include "support/RecordingHooks.h"
#include "support/RestoreModel.h"
#include "support/RestoreFixture.h"
#include "support/TempDir.h"

namespace tamberlin::test {
namespace {

// A file whose camera information is gone gets the saved copy appended where its directory stood,
// followed by a new directory. For example, with the old directory at 5000 and 100 bytes of saved
// information, the CAMF entry is (5000, 100) and the new directory starts at 5100.
TEST_F(RestoreX3FTest, AppendsTheSavedCameraInfoWhenTheFileHasNone)
{
    const CameraFile f = WithoutCamf();
    const uint32_t n = f.directory;
    X3FBuilder expected;
    // Only the bytes before the old directory are kept; the old directory itself is dropped.
    expected.Raw(Slice(f.bytes, 0, n));
    expected.Raw(kSavedCamf);
    // Each size is the distance to the next section's start. PROP now ends at n, where the
    // appended camera information begins.
    expected.Directory({Entry(f.preview, f.raw - f.preview, "IMAG"), Entry(f.raw, f.prop - f.raw, "IMA2"),
                        Entry(f.prop, n - f.prop, "PROP"), Entry(n, static_cast<uint32_t>(kSavedCamf.size()), "CAMF")});
    EXPECT_EQ(Restore(f.bytes), expected.Get());
    // CamfPath records which camera-info file was spliced in, so the user can see where it came
    // from.
    EXPECT_EQ(job.CamfPath, "/data/X3F.CMF");
    EXPECT_EQ(job.StatusText, "IMG_restored.X3F created");
}

TEST_F(RestoreX3FTest, ACameraInfoFileThatHoldsNoCameraInformationIsRefused)
{
    // Each case is the content of the camera-info file; the input is always the same file without
    // camera information.
    const struct {
        const char* name;
        Bytes camf;
    } cases[] = {
        {"empty", Bytes{}},
        {"garbage", Bytes{'g', 'a', 'r', 'b', 'a', 'g', 'e', '\n'}},
        {"shorter than its header", Concat({Bytes{'S', 'E', 'C', 'c'}, Bytes(23, 0)})},
        {"a JPEG file", Concat({Bytes{0xFF, 0xD8, 0xFF, 0xE0}, Bytes(60, 0)})},
        {"another section", Concat({Bytes{'S', 'E', 'C', 'p'}, Bytes(60, 0)})},
    };
    for (const auto& c : cases) {
        // A known earlier value shows that a refusal leaves the status text untouched.
        job.StatusText = "an earlier outcome";
        EXPECT_EQ(Restore(WithoutCamf().bytes, c.camf), std::nullopt) << c.name;
        EXPECT_TRUE(result.NeedsCameraInfo()) << c.name;
        EXPECT_EQ(hooks.failure.kind, CameraInfoProblem::Kind::NotCameraInfo) << c.name;
        EXPECT_EQ(hooks.failure.file, "/data/X3F.CMF") << c.name;
        EXPECT_EQ(job.StatusText, "an earlier outcome") << c.name;
        // The headline names only the file's base name, X3F.CMF, not its directory.
        EXPECT_EQ(CameraInfoHeadline(hooks.failure), "File restore failed. - X3F.CMF holds no Camera info.");
    }
    // The smallest that is: the header alone.
    const Bytes header = Concat({Bytes{'S', 'E', 'C', 'c'}, Bytes(24, 0)});
    // The 28-byte header with no body is enough: the restore agrees with the plain rules and
    // creates the file.
    EXPECT_EQ(Restore(WithoutCamf().bytes, header), ModelRestore(WithoutCamf().bytes, header));
    EXPECT_TRUE(result.Created());
}

TEST_F(RestoreX3FTest, WithoutCameraInfoAnywhereShowsOnlyTheFailureDialog)
{
    job.StatusText = "an earlier outcome";
    // std::nullopt means no camera-info file exists at all.
    EXPECT_EQ(Restore(WithoutCamf().bytes, std::nullopt), std::nullopt);
    EXPECT_TRUE(result.NeedsCameraInfo());
    EXPECT_EQ(job.StatusText, "an earlier outcome");
    // The panel is gone before the dialog appears, and nothing follows it.
    EXPECT_EQ(hooks.events,
              (std::vector<std::string>{"show panel", "caption Scanning", "hide panel", "failure dialog"}));
    // The only file is the input, so no partial output is left behind.
    EXPECT_EQ(fs.FileCount(), 1u) << "nothing was written";
}

TEST_F(RestoreX3FTest, TakesTheCameraInformationOfTheFilesOwnCamera)
{
    // A different seed gives each camera its own camera-information body, so a splice shows which
    // file was taken.
    const auto camfOf = [](uint8_t seed) { return MakeCameraFile({.camfSeed = seed}).Camf(); };
    const Bytes sd10 = camfOf(1), dp2 = camfOf(2), older = camfOf(3);
    // This file has no camera-information section and names its model as SIGMA DP2.
    const Bytes lostDp2 = MakeCameraFile({.camfBody = std::nullopt, .model = "SIGMA DP2"}).bytes;
    const Bytes namesNone = WithoutCamf().bytes;
    const std::string kSaved = "/data/X3F.CMF";
    // Per-camera files sit beside the saved one and are named X3F-<model>.CMF.
    const std::string kDp2 = JoinPath("/data", "X3F-SIGMA DP2.CMF");
    const std::string kSd10 = JoinPath("/data", "X3F-SIGMA SD10.CMF");
    // A dp2 Quattro file that lost its camera information: it names its
    // camera only in its preview's Exif; and the same with its preview's
    // start lost too, naming none. A Merrill's and an sd Quattro H's camera
    // information.
    const CameraFile quattro = MakeGenerationFile(GenerationNamed("dp2 Quattro"));
    Bytes lostQuattro = quattro.bytes;
    // Zeroing the camera-info section's four identifier bytes makes the file lose its camera
    // information.
    std::fill_n(lostQuattro.begin() + quattro.camf, 4, 0);
    Bytes namelessQuattro = lostQuattro;
    // Zeroing four bytes after the preview's image header removes the only place that names the
    // camera.
    std::fill_n(namelessQuattro.begin() + quattro.preview + ImageHeaderSize, 4, 0);
    // Seed 9 makes this body differ from the file's own, so the splice proves the per-camera file
    // was used.
    const Bytes quattroCamf = MakeGenerationFile(GenerationNamed("dp2 Quattro"), 9).Camf();
    const Bytes merrill = MakeGenerationFile(GenerationNamed("SD1 Merrill")).Camf();
    const Bytes quattroH = MakeGenerationFile(GenerationNamed("sd Quattro H")).Camf();
    const std::string kQuattro = JoinPath("/data", "X3F-SIGMA dp2 Quattro.CMF");
    // The camera-information type is 4 and the photo's generation is dp Quattro; the headline
    // below spells out this mismatch.
    const CamfMismatch merrillForQuattro{4, Generation::DpQuattro};

    // saved lists the files on disk, byModel is passed to GoodPhotoStore, and spliced is the
    // information expected in the output.
    const struct {
        const char* name;
        std::map<std::string, Bytes> saved;
        Bytes input;
        bool byModel;
        std::optional<Bytes> spliced; // nothing: no camera information fits
        bool cameraUnknown;
        CameraInfoProblem problem;
    } cases[] = {
        {"its camera's own", {{kSaved, sd10}, {kSd10, sd10}, {kDp2, dp2}}, lostDp2, true, dp2, false, {}},
        {"another camera's only",
         {{kSaved, sd10}, {kSd10, sd10}},
         lostDp2,
         true,
         std::nullopt,
         false,
         {CameraInfoProblem::Kind::Missing, "SIGMA DP2", kDp2, {}}},
        {"nothing saved",
         {},
         lostDp2,
         true,
         std::nullopt,
         false,
         {CameraInfoProblem::Kind::Missing, "SIGMA DP2", kDp2, {}}},
        {"saved before cameras were told apart", {{kSaved, older}}, lostDp2, true, older, true, {}},
        {"a file that names no camera", {{kSaved, sd10}, {kDp2, dp2}}, namesNone, true, sd10, false, {}},
        {"a file whose camera has no name to keep",
         {{kSaved, sd10}, {kDp2, dp2}},
         MakeCameraFile({.camfBody = std::nullopt, .model = "???"}).bytes,
         true,
         sd10,
         false,
         {}},
        {"its own is no camera information",
         {{kSaved, sd10}, {kDp2, Bytes(40, 'x')}},
         lostDp2,
         true,
         std::nullopt,
         false,
         {CameraInfoProblem::Kind::NotCameraInfo, "SIGMA DP2", kDp2, {}}},
        {"a file the user named, of another camera", {{kSaved, sd10}, {kDp2, dp2}}, lostDp2, false, sd10, false, {}},
        {"a Quattro's own, by its preview's Exif",
         {{kSaved, quattroH}, {kQuattro, quattroCamf}},
         lostQuattro,
         true,
         quattroCamf,
         false,
         {}},
        {"the last acquired, of another generation, for a file that names no camera",
         {{kSaved, merrill}, {kQuattro, quattroCamf}},
         namelessQuattro,
         true,
         std::nullopt,
         false,
         {CameraInfoProblem::Kind::OtherGeneration, "", kSaved, merrillForQuattro}},
        {"a file the user named, of another generation",
         {{kSaved, merrill}},
         lostQuattro,
         false,
         std::nullopt,
         false,
         {CameraInfoProblem::Kind::OtherGeneration, "SIGMA dp2 Quattro", kSaved, merrillForQuattro}},
        {"a file that names no camera, the last acquired of its generation but another camera",
         {{kSaved, quattroH}},
         namelessQuattro,
         true,
         quattroH,
         false,
         {}},
    };
    for (const auto& c : cases) {
        // Each case starts from a fresh store, so files from earlier cases cannot be picked up.
        MemoryFileSystem store;
        for (const auto& [path, bytes] : c.saved) {
            store.Put(path, bytes);
        }
        store.Put("/raw/IMG.X3F", c.input);
        // Job, hooks and result are reset so each case's checks see only its own run.
        job = {};
        job.InputPath = "/raw/IMG.X3F";
        job.OutputPath = "/raw/IMG_restored.X3F";
        hooks = RecordingHooks();
        // With byModel false, only the saved path is used. In the case "a file the user named, of
        // another camera", this splices sd10 even though the DP2's own file exists.
        result = RestoreX3F(job, GoodPhotoStore{kSaved, c.byModel}, hooks, store);
        if (c.spliced) {
            EXPECT_TRUE(result.Created()) << c.name;
            // The output must match the plain rules applied with the expected camera information.
            EXPECT_EQ(store.Get(job.OutputPath), ModelRestore(c.input, *c.spliced)) << c.name;
            EXPECT_EQ(result.cameraUnknown, c.cameraUnknown) << c.name;
        } else {
            EXPECT_TRUE(result.NeedsCameraInfo()) << c.name;
            EXPECT_FALSE(store.Has(job.OutputPath)) << c.name;
            // A refusal always ends with the failure dialog, and nothing is written.
            EXPECT_EQ(hooks.events.back(), "failure dialog") << c.name;
            EXPECT_EQ(hooks.failure.kind, c.problem.kind) << c.name;
            EXPECT_EQ(hooks.failure.model, c.problem.model) << c.name;
            EXPECT_EQ(hooks.failure.file, c.problem.file) << c.name;
            // The mismatch fields are compared one by one.
            EXPECT_EQ(hooks.failure.mismatch.camfType, c.problem.mismatch.camfType) << c.name;
            EXPECT_EQ(hooks.failure.mismatch.generation, c.problem.mismatch.generation) << c.name;
        }
    }
    // Refused, never spliced, with both named.
    EXPECT_EQ(CameraInfoHeadline({CameraInfoProblem::Kind::OtherGeneration, "", kSaved, merrillForQuattro}),
              "File restore failed. - The Camera info in X3F.CMF is of another camera: it is a DP1, DP2, SD15, SD1 "
              "or Merrill's (type 4), and the photo is from a dp Quattro, which writes type 5.");
    // For a missing file, the headline names the model, and CameraToAcquireFrom puts "a" before
    // it.
    const CameraInfoProblem missing{CameraInfoProblem::Kind::Missing, "SIGMA DP2", kDp2, {}};
    EXPECT_EQ(CameraInfoHeadline(missing), "File restore failed. - No Camera info for the SIGMA DP2.");
    EXPECT_EQ(CameraToAcquireFrom(missing), "a SIGMA DP2");
}

TEST_F(RestoreX3FTest, ACameraInfoFileTheDiskFailsUnderIsAReadErrorNotARefusal)
{
    // A failing disk says nothing of what the file holds: telling the user
    // it holds no camera information would send them to acquire it again.
    fs.Put("/raw/IMG.X3F", WithoutCamf().bytes);
    fs.Put("/data/X3F.CMF", kSavedCamf);
    // Reads of X3F.CMF fail (failReadAt = 2), while the input reads normally.
    FaultyFileSystem failing(fs, {.failReadAt = 2, .onlyFile = "/data/X3F.CMF"});
    job.InputPath = "/raw/IMG.X3F";
    job.OutputPath = "/raw/IMG_restored.X3F";
    // byModel is false, so the failing saved file is the one read.
    result = RestoreX3F(job, GoodPhotoStore{"/data/X3F.CMF", false}, hooks, failing);
    EXPECT_EQ(result.outcome, Outcome::ReadError);
    EXPECT_EQ(job.StatusText, "Read Error");
    EXPECT_EQ(job.Why.problem, IoProblem::DeviceFailed);
    // Without the failure dialog, the user is not told to acquire the camera information again.
    EXPECT_EQ(hooks.events.back(), "hide panel") << "no failure dialog";
    EXPECT_FALSE(fs.Has("/raw/IMG_restored.X3F"));
}

// Runs restores on the real disk in a temporary directory, with an input and a camera-info file
// beside it.
class RestoreOnDisk : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The input has 100 filler bytes, a 3000-byte image, 100 bytes of properties and an empty
        // directory, but no camera information, so X3F.CMF is needed.
        X3FBuilder b;
        b.Fill(100);
        b.Section('i', 3000);
        b.Section('p', 100);
        b.Directory({});
        input = b.Get();
        WriteFile(dir / "IMG.X3F", input);
        WriteFile(dir / "X3F.CMF", kCamf);
    }
    // 4 identifier bytes plus 5000 bytes of 0xCC make 5004 bytes, easy to compare after the
    // restore.
    const Bytes kCamf = Concat({Bytes{'S', 'E', 'C', 'c'}, Bytes(5000, 0xCC)});
    TempDir dir;
    Bytes input;
    JobRecord job;
};

TEST_F(RestoreOnDisk, NeverWritesOverTheCameraInfoFile)
{
    job.InputPath = dir / "IMG.X3F";
    // The output path is the very camera-info file the restore reads.
    job.OutputPath = dir / "X3F.CMF";
    QuietHooks hooks;
    // Kept without a word unless the user says to replace it, and even then.
    EXPECT_EQ(RestoreX3F(job, GoodPhotoStore{dir / "X3F.CMF", false}, hooks, RealFileSystem()).outcome,
              Outcome::OutputExists);
    // Even Replace refuses, with a write error whose reason is that it would replace an input.
    EXPECT_EQ(
        RestoreX3F(job, GoodPhotoStore{dir / "X3F.CMF", false}, hooks, RealFileSystem(), Existing::Replace).outcome,
        Outcome::WriteError);
    EXPECT_EQ(job.StatusText, "Write Error");
    EXPECT_EQ(job.Why.problem, IoProblem::WouldReplaceInput);
    // The camera-info file still holds its original 5004 bytes.
    EXPECT_EQ(ReadFile(dir / "X3F.CMF"), kCamf);
}

} // namespace
} // namespace tamberlin::test
