#include <map>
#include <random>

#include <gtest/gtest.h>

#include "core/Platform.h"
#include "operations/RestoreX3F.h"
#include "words/CameraInfoWords.h"
#include "support/CameraFile.h"
#include "support/FaultyFileSystem.h"
#include "support/ForwardingFileSystem.h"
#include "support/MemoryFileSystem.h"
#include "support/OutcomePrinting.h"
#include "support/PatternFileSystem.h"
#include "support/RecordingHooks.h"
#include "support/RestoreModel.h"
#include "support/TempDir.h"

namespace tamberlin::test {
namespace {

// A camera-information section as acquisition saves it: identifier, a
// 28-byte header in all, and data.
const Bytes kSavedCamf = Concat({Bytes{'S', 'E', 'C', 'c'}, Bytes(24, 0x11), Bytes{1, 2, 3, 4, 5, 6, 7, 8}});

CameraFile WithoutCamf() { return MakeCameraFile({.camfBody = std::nullopt}); }

class RestoreX3FTest : public ::testing::Test {
protected:
    // Runs a restore of input, with the camera-info file holding camf when
    // given; returns the restored file, or nullopt when none was written.
    std::optional<Bytes> Restore(const Bytes& input, std::optional<Bytes> camf = kSavedCamf)
    {
        fs.Put("/raw/IMG.X3F", input);
        if (camf) {
            fs.Put("/data/X3F.CMF", *camf);
        } else {
            fs.Remove("/data/X3F.CMF");
        }
        fs.Remove("/raw/IMG_restored.X3F");
        job.InputPath = "/raw/IMG.X3F";
        job.OutputPath = "/raw/IMG_restored.X3F";
        hooks = RecordingHooks();
        result = RestoreX3F(job, GoodPhotoStore{"/data/X3F.CMF", false}, hooks, fs);
        if (result.outcome && result.outcome != Outcome::Created) {
            EXPECT_EQ(job.StatusText, OutcomeText(*result.outcome)) << "the text is the outcome's";
        }
        if (!fs.Has(job.OutputPath)) {
            return std::nullopt;
        }
        return fs.Get(job.OutputPath);
    }

    MemoryFileSystem fs;
    JobRecord job;
    RecordingHooks hooks;
    RestoreResult result;
};

TEST_F(RestoreX3FTest, RebuildsANormalFileByteForByte)
{
    const CameraFile f = MakeCameraFile();
    X3FBuilder expected;
    expected.Raw(Slice(f.bytes, 0, f.directory));
    expected.Directory({Entry(f.preview, f.raw - f.preview, "IMA2"), Entry(f.raw, f.camf - f.raw, "IMA2"),
                        Entry(f.camf, f.prop - f.camf, "CAMF"), Entry(f.prop, f.directory - f.prop, "PROP")});
    EXPECT_EQ(Restore(f.bytes), expected.Get());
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

TEST_F(RestoreX3FTest, AppendsTheSavedCameraInfoWhenTheFileHasNone)
{
    const CameraFile f = WithoutCamf();
    const uint32_t n = f.directory;
    X3FBuilder expected;
    expected.Raw(Slice(f.bytes, 0, n));
    expected.Raw(kSavedCamf);
    expected.Directory({Entry(f.preview, f.raw - f.preview, "IMA2"), Entry(f.raw, f.prop - f.raw, "IMA2"),
                        Entry(f.prop, n - f.prop, "PROP"), Entry(n, static_cast<uint32_t>(kSavedCamf.size()), "CAMF")});
    EXPECT_EQ(Restore(f.bytes), expected.Get());
    EXPECT_EQ(job.CamfPath, "/data/X3F.CMF");
    EXPECT_EQ(job.StatusText, "IMG_restored.X3F created");
}

TEST_F(RestoreX3FTest, ACameraInfoFileThatHoldsNoCameraInformationIsRefused)
{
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
        job.StatusText = "an earlier outcome";
        EXPECT_EQ(Restore(WithoutCamf().bytes, c.camf), std::nullopt) << c.name;
        EXPECT_TRUE(result.NeedsCameraInfo()) << c.name;
        EXPECT_EQ(hooks.failure.kind, CameraInfoProblem::Kind::NotCameraInfo) << c.name;
        EXPECT_EQ(hooks.failure.file, "/data/X3F.CMF") << c.name;
        EXPECT_EQ(job.StatusText, "an earlier outcome") << c.name;
        EXPECT_EQ(CameraInfoHeadline(hooks.failure), "File restore failed. - X3F.CMF holds no Camera info.");
    }
    // The smallest that is: the header alone.
    const Bytes header = Concat({Bytes{'S', 'E', 'C', 'c'}, Bytes(24, 0)});
    EXPECT_EQ(Restore(WithoutCamf().bytes, header), ModelRestore(WithoutCamf().bytes, header));
    EXPECT_TRUE(result.Created());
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

TEST_F(RestoreX3FTest, WithoutCameraInfoAnywhereShowsOnlyTheFailureDialog)
{
    job.StatusText = "an earlier outcome";
    EXPECT_EQ(Restore(WithoutCamf().bytes, std::nullopt), std::nullopt);
    EXPECT_TRUE(result.NeedsCameraInfo());
    EXPECT_EQ(job.StatusText, "an earlier outcome");
    // The panel is gone before the dialog appears, and nothing follows it.
    EXPECT_EQ(hooks.events,
              (std::vector<std::string>{"show panel", "caption Scanning", "hide panel", "failure dialog"}));
    EXPECT_EQ(fs.FileCount(), 1u) << "nothing was written";
}

TEST_F(RestoreX3FTest, TakesTheCameraInformationOfTheFilesOwnCamera)
{
    const auto camfOf = [](uint8_t seed) { return MakeCameraFile({.camfSeed = seed}).Camf(); };
    const Bytes sd10 = camfOf(1), dp2 = camfOf(2), older = camfOf(3);
    const Bytes lostDp2 = MakeCameraFile({.camfBody = std::nullopt, .model = "SIGMA DP2"}).bytes;
    const Bytes namesNone = WithoutCamf().bytes;
    const std::string kSaved = "/data/X3F.CMF";
    const std::string kDp2 = JoinPath("/data", "X3F-SIGMA DP2.CMF");
    const std::string kSd10 = JoinPath("/data", "X3F-SIGMA SD10.CMF");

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
         {CameraInfoProblem::Kind::Missing, "SIGMA DP2", kDp2}},
        {"nothing saved",
         {},
         lostDp2,
         true,
         std::nullopt,
         false,
         {CameraInfoProblem::Kind::Missing, "SIGMA DP2", kDp2}},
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
         {CameraInfoProblem::Kind::NotCameraInfo, "SIGMA DP2", kDp2}},
        {"a file the user named, of another camera", {{kSaved, sd10}, {kDp2, dp2}}, lostDp2, false, sd10, false, {}},
    };
    for (const auto& c : cases) {
        MemoryFileSystem store;
        for (const auto& [path, bytes] : c.saved) {
            store.Put(path, bytes);
        }
        store.Put("/raw/IMG.X3F", c.input);
        job = {};
        job.InputPath = "/raw/IMG.X3F";
        job.OutputPath = "/raw/IMG_restored.X3F";
        hooks = RecordingHooks();
        result = RestoreX3F(job, GoodPhotoStore{kSaved, c.byModel}, hooks, store);
        if (c.spliced) {
            EXPECT_TRUE(result.Created()) << c.name;
            EXPECT_EQ(store.Get(job.OutputPath), ModelRestore(c.input, *c.spliced)) << c.name;
            EXPECT_EQ(result.cameraUnknown, c.cameraUnknown) << c.name;
        } else {
            EXPECT_TRUE(result.NeedsCameraInfo()) << c.name;
            EXPECT_FALSE(store.Has(job.OutputPath)) << c.name;
            EXPECT_EQ(hooks.events.back(), "failure dialog") << c.name;
            EXPECT_EQ(hooks.failure.kind, c.problem.kind) << c.name;
            EXPECT_EQ(hooks.failure.model, c.problem.model) << c.name;
            EXPECT_EQ(hooks.failure.file, c.problem.file) << c.name;
        }
    }
    const CameraInfoProblem missing{CameraInfoProblem::Kind::Missing, "SIGMA DP2", kDp2};
    EXPECT_EQ(CameraInfoHeadline(missing), "File restore failed. - No Camera info for the SIGMA DP2.");
    EXPECT_EQ(CameraToAcquireFrom(missing), "a SIGMA DP2");
}

// The phases a restore went through.
class PhaseLog final : public Progress {
public:
    void Begin(Phase phase) override { phases.push_back(phase); }
    void Percent(int) override {}
    std::vector<Phase> phases;
};

TEST(RestoreFile, GivesThePathItWroteOrFoundInAnotherLetterCase)
{
    const CameraFile damaged = WithoutCamf();
    const Bytes earlier{1, 2, 3};
    const struct {
        std::string name;
        std::optional<std::string> there; // a file at the output's name, in another letter case
        Existing existing;
        Outcome outcome;
        std::string written; // the result's path
        std::vector<Phase> phases;
    } cases[] = {
        {"nothing there",
         std::nullopt,
         Existing::Keep,
         Outcome::Created,
         "/raw/IMG_restored.X3F",
         {Phase::Scanning, Phase::Copying}},
        {"kept", "/raw/img_restored.x3f", Existing::Keep, Outcome::OutputExists, "/raw/img_restored.x3f", {}},
        {"replaced",
         "/raw/img_restored.x3f",
         Existing::Replace,
         Outcome::Created,
         "/raw/img_restored.x3f",
         {Phase::Scanning, Phase::Copying}},
    };
    for (const auto& c : cases) {
        MemoryFileSystem fs;
        fs.Put("/raw/IMG.X3F", damaged.bytes);
        fs.Put("/data/X3F.CMF", kSavedCamf);
        if (c.there) {
            fs.Put(*c.there, earlier);
        }
        PhaseLog progress;
        const RestoreResult result = RestoreFile("/raw/IMG.X3F", "/raw/IMG_restored.X3F",
                                                 GoodPhotoStore("/data/X3F.CMF", false), c.existing, progress, fs);
        EXPECT_EQ(result.outcome, c.outcome) << c.name;
        EXPECT_EQ(result.outputPath, c.written) << c.name;
        EXPECT_EQ(progress.phases, c.phases) << c.name << ": nothing is read for a file kept";
        EXPECT_EQ(fs.Get(c.written), c.outcome == Outcome::Created ? *ModelRestore(damaged.bytes, kSavedCamf) : earlier)
            << c.name;
        EXPECT_EQ(result.camfFile, c.outcome == Outcome::Created ? "/data/X3F.CMF" : "") << c.name;
        EXPECT_EQ(fs.FileCount(), 3u) << c.name << ": one output, never a second one beside the first";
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
    const char kinds[] = {'i', 'p', 'c', 'd', 'x'};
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
            const Bytes id = {'S', 'E', 'C', static_cast<uint8_t>(kinds[random() % 5])};
            for (size_t i = 0; i < 4 && at + i < input.size(); ++i) {
                input[at + i] = id[i];
            }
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

TEST_F(RestoreX3FTest, ShowsProgressAsAByteByByteLoopWouldWithOneCallPerChange)
{
    X3FBuilder b;
    b.Fill(5000);
    b.Section('i', 700000);
    b.Section('c', 1001);
    const uint32_t directory = b.Directory({});
    b.Fill(3); // a tail after the directory, and a size that is not a multiple of 4
    ASSERT_TRUE(Restore(b.Get()));

    EXPECT_EQ(hooks.progress, ModelProgress(b.Size(), directory));
    EXPECT_EQ(hooks.progressDuring["Scanning"].size(), 100u);
    EXPECT_EQ(hooks.progressDuring["Copying"].size(), 100u);
    EXPECT_EQ(hooks.progressDuring["Copying"].back(), 99);
    EXPECT_EQ(hooks.events,
              (std::vector<std::string>{"show panel", "caption Scanning", "caption Copying", "hide panel"}));

    // A tiny file: every percentage a byte-by-byte copy would show.
    ASSERT_TRUE(Restore(Bytes{'S', 'E', 'C', 'i', 1, 2, 3}));
    EXPECT_EQ(hooks.progress, ModelProgress(7, 7));
}

TEST_F(RestoreX3FTest, ACameraInfoFileTheDiskFailsUnderIsAReadErrorNotARefusal)
{
    // A failing disk says nothing of what the file holds: telling the user
    // it holds no camera information would send them to acquire it again.
    fs.Put("/raw/IMG.X3F", WithoutCamf().bytes);
    fs.Put("/data/X3F.CMF", kSavedCamf);
    FaultyFileSystem failing(fs, {.failReadAt = 2, .onlyFile = "/data/X3F.CMF"});
    job.InputPath = "/raw/IMG.X3F";
    job.OutputPath = "/raw/IMG_restored.X3F";
    result = RestoreX3F(job, GoodPhotoStore{"/data/X3F.CMF", false}, hooks, failing);
    EXPECT_EQ(result.outcome, Outcome::ReadError);
    EXPECT_EQ(job.StatusText, "Read Error");
    EXPECT_EQ(job.Why.problem, IoProblem::DeviceFailed);
    EXPECT_EQ(hooks.events.back(), "hide panel") << "no failure dialog";
    EXPECT_FALSE(fs.Has("/raw/IMG_restored.X3F"));
}

TEST_F(RestoreX3FTest, ADiskWithoutRoomForTheOutputSaysSoBeforeCopying)
{
    X3FBuilder b;
    b.Section('i', 5000);
    b.Section('c', 100);
    fs.Put("/raw/IMG.X3F", b.Get());
    FaultyFileSystem full(fs, Faults::ReserveFails());
    job.InputPath = "/raw/IMG.X3F";
    job.OutputPath = "/raw/IMG_restored.X3F";
    EXPECT_EQ(RestoreX3F(job, GoodPhotoStore{"/data/X3F.CMF", false}, hooks, full).outcome, Outcome::WriteError);
    EXPECT_EQ(job.StatusText, "Write Error");
    EXPECT_TRUE(hooks.progressDuring["Copying"].empty()) << "nothing is copied in vain";
    EXPECT_FALSE(fs.Has("/raw/IMG_restored.X3F"));
}

TEST_F(RestoreX3FTest, EarlyEndsReportAndHideThePanel)
{
    const struct {
        const char* name;
        std::optional<Bytes> input;
        Outcome outcome;
        std::string text;
    } cases[] = {
        {"three bytes", Bytes{1, 2, 3}, Outcome::ZeroLengthFile, "Zero Length File"},
        {"empty", Bytes{}, Outcome::ZeroLengthFile, "Zero Length File"},
        {"missing", std::nullopt, Outcome::FileNotFound, "File Not Found"},
    };
    for (const auto& c : cases) {
        fs.Remove("/raw/IMG.X3F");
        if (c.input) {
            fs.Put("/raw/IMG.X3F", *c.input);
        }
        hooks = RecordingHooks();
        job.InputPath = "/raw/IMG.X3F";
        job.OutputPath = "/raw/IMG_restored.X3F";
        EXPECT_EQ(RestoreX3F(job, GoodPhotoStore{"/data/X3F.CMF", false}, hooks, fs).outcome, c.outcome) << c.name;
        EXPECT_EQ(job.StatusText, c.text) << c.name;
        EXPECT_EQ(hooks.events, (std::vector<std::string>{"show panel", "caption Scanning", "hide panel"})) << c.name;
        EXPECT_FALSE(fs.Has("/raw/IMG_restored.X3F")) << c.name;
    }
}

// count identifiers of kind, back to back.
Bytes Identifiers(size_t count, char kind)
{
    Bytes bytes;
    for (size_t i = 0; i < count; ++i) {
        bytes.insert(bytes.end(), {'S', 'E', 'C', static_cast<uint8_t>(kind)});
    }
    return bytes;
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

// The input's image identifiers change once it has been read whole: a file
// rewritten by another program while the restore works on it. (The file
// must be larger than what the input keeps in its read windows.)
class ChangingFileSystem final : public ForwardingFileSystem {
public:
    using ForwardingFileSystem::ForwardingFileSystem;
    std::unique_ptr<ByteSource> OpenRead(const std::string& path) override
    {
        auto source = inner_.OpenRead(path);
        return source ? std::make_unique<Source>(std::move(source)) : nullptr;
    }

private:
    class Source final : public ByteSource {
    public:
        explicit Source(std::unique_ptr<ByteSource> inner) : inner_(std::move(inner)) {}
        uint64_t Size() const override { return inner_->Size(); }
        std::string Key() const override { return inner_->Key(); }
        bool ReadAt(uint64_t pos, std::span<uint8_t> dest, size_t& got) override
        {
            const bool read = inner_->ReadAt(pos, dest, got);
            if (changed_) {
                for (size_t i = 0; i + 4 <= got; i += 4) {
                    dest[i + 3] = dest[i + 3] == 'i' ? 'x' : dest[i + 3];
                }
            }
            changed_ = changed_ || pos + got == Size();
            return read;
        }

    private:
        std::unique_ptr<ByteSource> inner_;
        bool changed_ = false;
    };
};

TEST_F(RestoreX3FTest, AFileThatChangesBeforeItsSectionsAreReadAgainIsAReadError)
{
    fs.Put("/raw/IMG.X3F", Concat({Identifiers(100000, 'i'), Identifiers(1, 'c')}));
    ChangingFileSystem changing(fs);
    job.InputPath = "/raw/IMG.X3F";
    job.OutputPath = "/raw/IMG_restored.X3F";
    EXPECT_EQ(RestoreX3F(job, GoodPhotoStore{"/data/X3F.CMF", false}, hooks, changing).outcome, Outcome::ReadError);
    EXPECT_FALSE(fs.Has("/raw/IMG_restored.X3F"));
}

TEST_F(RestoreX3FTest, AFileTooLargeForTheFormatIsCorruptBeforeAnythingIsCopied)
{
    // Offsets are 32-bit: the restored file, directory and camera
    // information included, must stay below 4 GiB.
    const uint64_t kGiB = uint64_t{1} << 30;
    const struct {
        const char* name;
        Bytes pattern;
        uint64_t size;
        uint64_t camfSize;
    } cases[] = {
        // Each identifier adds a 12-byte entry: a quarter of the limit in
        // identifiers makes a directory of the rest.
        {"a gigabyte of identifiers", Identifiers(1, 'i'), kGiB, 28},
        // 1000 bytes, the camera information, the directory's 12 bytes, one
        // entry and the pointer: one byte more than 32 bits can address.
        {"a camera-info file one byte too large", Bytes(64, 0), 1000, 4 * kGiB - 1000 - 12 - 12 - 4},
    };
    for (const auto& c : cases) {
        MemoryFileSystem memory;
        memory.Put("/raw/IMG_restored.X3F", Bytes{1, 2, 3});
        PatternFileSystem big(memory);
        big.Put("/raw/IMG.X3F", c.pattern, c.size);
        big.Put("/data/X3F.CMF", Identifiers(1, 'c'), c.camfSize);
        hooks = RecordingHooks();
        job.InputPath = "/raw/IMG.X3F";
        job.OutputPath = "/raw/IMG_restored.X3F";
        EXPECT_EQ(RestoreX3F(job, GoodPhotoStore{"/data/X3F.CMF", false}, hooks, big, Existing::Replace).outcome,
                  Outcome::CorruptFile)
            << c.name;
        EXPECT_EQ(job.StatusText, "Corrupt File") << c.name;
        EXPECT_EQ(big.creates, 0u) << c.name << ": nothing is started";
        EXPECT_EQ(hooks.events, (std::vector<std::string>{"show panel", "caption Scanning", "hide panel"})) << c.name;
        EXPECT_EQ(memory.Get("/raw/IMG_restored.X3F"), (Bytes{1, 2, 3})) << c.name;
    }
}

class RestoreOnDisk : public ::testing::Test {
protected:
    void SetUp() override
    {
        X3FBuilder b;
        b.Fill(100);
        b.Section('i', 3000);
        b.Section('p', 100);
        b.Directory({});
        input = b.Get();
        WriteFile(dir / "IMG.X3F", input);
        WriteFile(dir / "X3F.CMF", kCamf);
    }
    const Bytes kCamf = Concat({Bytes{'S', 'E', 'C', 'c'}, Bytes(5000, 0xCC)});
    TempDir dir;
    Bytes input;
    JobRecord job;
};

TEST_F(RestoreOnDisk, NeverWritesOverTheCameraInfoFile)
{
    job.InputPath = dir / "IMG.X3F";
    job.OutputPath = dir / "X3F.CMF";
    QuietHooks hooks;
    // Kept without a word unless the user says to replace it, and even then.
    EXPECT_EQ(RestoreX3F(job, GoodPhotoStore{dir / "X3F.CMF", false}, hooks, RealFileSystem()).outcome,
              Outcome::OutputExists);
    EXPECT_EQ(
        RestoreX3F(job, GoodPhotoStore{dir / "X3F.CMF", false}, hooks, RealFileSystem(), Existing::Replace).outcome,
        Outcome::WriteError);
    EXPECT_EQ(job.StatusText, "Write Error");
    EXPECT_EQ(job.Why.problem, IoProblem::WouldReplaceInput);
    EXPECT_EQ(ReadFile(dir / "X3F.CMF"), kCamf);
}

} // namespace
} // namespace tamberlin::test
