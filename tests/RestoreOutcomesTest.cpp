// How a restore ends and what it shows on the way: the path it wrote or
// found, the progress bar, early ends, a disk without room, a file that
// changes while it is read, and a file too large for the format.

#include <gtest/gtest.h>

#include "operations/RestoreX3F.h"
#include "support/CameraFile.h"
#include "support/FaultyFileSystem.h"
#include "support/ForwardingFileSystem.h"
#include "support/MemoryFileSystem.h"
#include "support/OutcomePrinting.h"
#include "support/PatternFileSystem.h"
#include "support/RecordingHooks.h"
#include "support/RestoreModel.h"
#include "support/RestoreFixture.h"

namespace tamberlin::test {
namespace {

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

} // namespace
} // namespace tamberlin::test
