#include <gtest/gtest.h>

#include "operations/ExtractJpeg.h"
#include "operations/OutputPaths.h"
#include "support/MemoryFileSystem.h"
#include "support/OutcomePrinting.h"
#include "support/RecordingHooks.h"
#include "support/X3FBuilder.h"

namespace tamberlin::test {
namespace {

const Bytes kJpeg = {0xFF, 0xD8, 0xFF, 0xE0, 'J', 'F', 'I', 'F', 0, 1, 2, 3, 0xFF, 0xD9};

class ExtractJpegTest : public ::testing::Test {
protected:
    void Extract(const std::optional<Bytes>& x3f, const std::string& output = "/raw/IMG.JPG",
                 Existing existing = Existing::Keep)
    {
        if (x3f) {
            fs.Put("/raw/IMG.X3F", *x3f);
        }
        job.InputPath = "/raw/IMG.X3F";
        job.OutputPath = output;
        hooks = RecordingHooks();
        outcome = ExtractJpeg(job, hooks, fs, existing);
        if (outcome != Outcome::Created && outcome != Outcome::OutputExists) {
            EXPECT_EQ(job.StatusText, OutcomeText(outcome)) << "the text is the outcome's";
        }
        // Every outcome, the failures too, becomes the result dialog's text, once.
        EXPECT_EQ(hooks.events, std::vector<std::string>{"result " + StatusWithReason(job)});
    }

    MemoryFileSystem fs;
    JobRecord job;
    RecordingHooks hooks;
    Outcome outcome = Outcome::Created;
};

TEST_F(ExtractJpegTest, CopiesThePreviewUnchanged)
{
    X3FBuilder b;
    b.Fill(12);
    const uint32_t raw = b.Image(30, Bytes(16, 0x11));
    const uint32_t preview = b.Image(ImageFormatJpeg, kJpeg);
    b.Directory({Entry(raw, 44), Entry(preview, 28 + static_cast<uint32_t>(kJpeg.size()), "JUNK")});
    Extract(b.Get());
    EXPECT_EQ(outcome, Outcome::Created);
    EXPECT_EQ(job.StatusText, "IMG.JPG created");
    EXPECT_EQ(job.OutputName, "IMG.JPG");
    EXPECT_EQ(fs.Get("/raw/IMG.JPG"), kJpeg);
}

TEST_F(ExtractJpegTest, EachOutcomeAndWhatItWrites)
{
    X3FBuilder hidden;
    const uint32_t preview = hidden.Image(ImageFormatJpeg, kJpeg);
    hidden.Directory({Entry(preview, 42), Entry(preview, 0)});

    X3FBuilder tiny;
    const uint32_t small = tiny.Image(ImageFormatJpeg, {});
    tiny.Directory({Entry(small, 20)});

    X3FBuilder pastEnd;
    const uint32_t cut = pastEnd.Image(ImageFormatJpeg, kJpeg);
    const uint32_t directory = pastEnd.Directory({Entry(cut, 100000)});

    X3FBuilder corrupt;
    const uint32_t good = corrupt.Image(ImageFormatJpeg, kJpeg);
    const uint32_t size = corrupt.Size() + 12 + 24 + 4;
    corrupt.Directory({Entry(good, 42), Entry(size + 1, 4)});

    X3FBuilder none;
    none.Image(30, Bytes(4, 1));
    none.Directory({Entry(0, 32)});

    const struct {
        const char* name;
        std::optional<Bytes> file;
        std::string outcome;
        std::optional<Bytes> jpeg;
    } cases[] = {
        {"a later entry of length 0 hides nothing", hidden.Get(), "IMG.JPG created", kJpeg},
        {"length 28 or less: an empty file", tiny.Get(), "IMG.JPG created", Bytes{}},
        {"a preview running past the end: the bytes that exist", pastEnd.Get(), "IMG.JPG created",
         Slice(pastEnd.Get(), cut + 28, pastEnd.Size() - cut - 28)},
        {"an entry past the end after a match", corrupt.Get(), "Corrupt File", std::nullopt},
        {"no preview", none.Get(), "Jpeg Not Found", std::nullopt},
        {"three bytes", Bytes{1, 2, 3}, "Zero Length File", std::nullopt},
    };
    (void)directory;
    for (const auto& c : cases) {
        fs.Remove("/raw/IMG.JPG");
        Extract(c.file);
        EXPECT_EQ(job.StatusText, c.outcome) << c.name;
        EXPECT_EQ(fs.Has("/raw/IMG.JPG"), c.jpeg.has_value()) << c.name;
        if (c.jpeg) {
            EXPECT_EQ(fs.Get("/raw/IMG.JPG"), *c.jpeg) << c.name;
        }
    }
}

TEST_F(ExtractJpegTest, ThePreviewIsTheLargestJpegSection)
{
    // Cameras from the DP1 on write the full-size preview, then a small one.
    const Bytes large = Concat({kJpeg, Bytes(3000, 0x55)});
    const Bytes small = Concat({kJpeg, Bytes(20, 0x66)});
    const auto file = [](const std::vector<std::pair<Bytes, uint32_t>>& previews) {
        X3FBuilder b;
        std::vector<DirectoryEntry> entries;
        for (const auto& [data, claimed] : previews) {
            const uint32_t at = b.Image(ImageFormatJpeg, data);
            entries.push_back(Entry(at, claimed != 0 ? claimed : 28 + static_cast<uint32_t>(data.size())));
        }
        b.Image(30, Bytes(64, 0x3C));
        b.Directory(entries);
        return b.Get();
    };
    const Bytes equal = Concat({kJpeg, Bytes(20, 0x77)});
    X3FBuilder claimsTooMuch; // a small preview whose damaged entry claims far past the end
    const uint32_t whole = claimsTooMuch.Image(ImageFormatJpeg, large);
    const uint32_t liar = claimsTooMuch.Image(ImageFormatJpeg, small);
    claimsTooMuch.Directory({Entry(whole, 28 + static_cast<uint32_t>(large.size())), Entry(liar, 1u << 30)});

    const struct {
        const char* name;
        Bytes x3f;
        Bytes jpeg;
    } cases[] = {
        {"full-size, then small", file({{large, 0}, {small, 0}}), large},
        {"small, then full-size", file({{small, 0}, {large, 0}}), large},
        {"two of one length: the later", file({{small, 0}, {equal, 0}}), equal},
        {"one preview", file({{small, 0}}), small},
        {"a length past the end counts for the bytes there are", claimsTooMuch.Get(), large},
    };
    for (const auto& c : cases) {
        fs.Remove("/raw/IMG.JPG");
        Extract(c.x3f);
        EXPECT_EQ(outcome, Outcome::Created) << c.name;
        EXPECT_EQ(fs.Get("/raw/IMG.JPG"), c.jpeg) << c.name;
    }
}

TEST_F(ExtractJpegTest, AJpegFileThereInAnyLetterCaseIsKeptUnlessReplacingIsAsked)
{
    X3FBuilder b;
    const uint32_t preview = b.Image(ImageFormatJpeg, kJpeg);
    b.Directory({Entry(preview, 42)});
    const Bytes cameras = {0xFF, 0xD8, 'c', 'a', 'm', 0xFF, 0xD9}; // the camera's own, of a RAW+JPEG pair
    for (const std::string name : {"IMG.JPG", "img.jpg", "IMG.jpg"}) {
        fs.Remove("/raw/IMG.JPG");
        fs.Remove("/raw/img.jpg");
        fs.Remove("/raw/IMG.jpg");
        fs.Put("/raw/" + name, cameras);
        Extract(b.Get());
        EXPECT_EQ(outcome, Outcome::OutputExists) << name;
        EXPECT_EQ(job.StatusText, name + " exists") << name;
        EXPECT_EQ(job.OutputPath, "/raw/" + name) << "the file that is there, as it is named";
        EXPECT_EQ(fs.Get("/raw/" + name), cameras) << name;
        EXPECT_EQ(fs.FileCount(), 2u) << name << ": nothing written";

        // Replacing replaces that file, and makes no second one beside it.
        Extract(b.Get(), "/raw/IMG.JPG", Existing::Replace);
        EXPECT_EQ(outcome, Outcome::Created) << name;
        EXPECT_EQ(job.StatusText, name + " created") << name;
        EXPECT_EQ(fs.Get("/raw/" + name), kJpeg) << name;
        EXPECT_EQ(fs.FileCount(), 2u) << name;
    }
}

TEST_F(ExtractJpegTest, AMissingFileIsReportedNotTheTextOfAnEarlierCommand)
{
    job.StatusText = "IMG0001.JPG created";
    Extract(std::nullopt);
    EXPECT_EQ(job.StatusText, "File Not Found");
}

TEST_F(ExtractJpegTest, ReplacesAnExistingLongerJpegWholeAndNeverCutsTheName)
{
    X3FBuilder b;
    const uint32_t preview = b.Image(ImageFormatJpeg, kJpeg);
    b.Directory({Entry(preview, 42)});
    const std::string name = std::string(200, 'x') + ".JPG";
    fs.Put("/raw/" + name, Bytes(1000, 0x99));
    Extract(b.Get(), "/raw/" + name, Existing::Replace);
    EXPECT_EQ(fs.Get("/raw/" + name), kJpeg);
    EXPECT_EQ(job.StatusText, name + " created");
}

TEST_F(ExtractJpegTest, NeverWritesOverItsInput)
{
    X3FBuilder b;
    const uint32_t preview = b.Image(ImageFormatJpeg, kJpeg);
    b.Directory({Entry(preview, 42)});
    fs.Put("/raw/IMG.JPG", b.Get()); // an X3F file that happens to be named .JPG
    job.InputPath = job.OutputPath = "/raw/IMG.JPG";
    EXPECT_EQ(ExtractJpeg(job, hooks, fs), Outcome::OutputExists);
    EXPECT_EQ(ExtractJpeg(job, hooks, fs, Existing::Replace), Outcome::WriteError);
    EXPECT_EQ(job.StatusText, "Write Error");
    EXPECT_EQ(job.Why.problem, IoProblem::WouldReplaceInput);
    EXPECT_EQ(fs.Get("/raw/IMG.JPG"), b.Get());
}

TEST(ReadPreview, GivesTheSectionExtractJpegWritesOrAJpegFileWholeAndRefusesWhatCannotBeAPreview)
{
    MemoryFileSystem fs;
    const Bytes large = Concat({kJpeg, Bytes(3000, 0x55)});
    X3FBuilder photo;
    const uint32_t full = photo.Image(ImageFormatJpeg, large);
    const uint32_t small = photo.Image(ImageFormatJpeg, kJpeg);
    photo.Directory({Entry(full, 28 + static_cast<uint32_t>(large.size())),
                     Entry(small, 28 + static_cast<uint32_t>(kJpeg.size()))});
    fs.Put("/card/SDIM0001.X3F", photo.Get());
    fs.Put("/card/rescued-0001.JPG", kJpeg);
    X3FBuilder hostile; // its entry claims more than a preview may be
    const uint32_t at = hostile.Image(ImageFormatJpeg, kJpeg);
    hostile.Directory({Entry(at, static_cast<uint32_t>(kLargestShownPreview + 29))});
    fs.Put("/card/HOSTILE.X3F", hostile.Get());
    X3FBuilder none;
    none.Directory({Entry(none.Image(30, Bytes(16, 0x11)), 44)});
    fs.Put("/card/RAW.X3F", none.Get());
    fs.Put("/card/CUT.X3F", {'F', 'O', 'V', 'b', 1, 2, 3, 4, 0x7F, 0x7F, 0x7F, 0x7F});

    const struct {
        const char* path;
        Outcome outcome;
        Bytes bytes;
    } cases[] = {
        {"/card/SDIM0001.X3F", Outcome::Created, large},  {"/card/rescued-0001.JPG", Outcome::Created, kJpeg},
        {"/card/HOSTILE.X3F", Outcome::JpegNotFound, {}}, {"/card/RAW.X3F", Outcome::JpegNotFound, {}},
        {"/card/CUT.X3F", Outcome::CorruptFile, {}},      {"/card/GONE.X3F", Outcome::FileNotFound, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const PreviewBytes preview = ReadPreview(c.path, fs);
        EXPECT_EQ(preview.outcome, c.outcome);
        EXPECT_EQ(preview.bytes, c.bytes);
    }
}

TEST(OutputPaths, DeriveFromTheLastComponentOnly)
{
    const struct {
        std::string input, restored, jpeg;
    } cases[] = {
        {"/raw/IMG0042.X3F", "/raw/IMG0042_restored.X3F", "/raw/IMG0042.JPG"},
        {"/raw/IMG0042.x3f", "/raw/IMG0042_restored.X3F", "/raw/IMG0042.JPG"},
        {"/raw/a.b.x3f", "/raw/a.b_restored.X3F", "/raw/a.b.JPG"},
        {"/photos.2007/IMG0042.X3F", "/photos.2007/IMG0042_restored.X3F", "/photos.2007/IMG0042.JPG"},
        {"/photos.2007/IMG0042", "/photos.2007/IMG0042_restored.X3F", "/photos.2007/IMG0042.JPG"},
        {"/raw/IMG.RAWFILE", "/raw/IMG_restored.X3F", "/raw/IMG.JPG"},
        {"IMG1.X3F", "IMG1_restored.X3F", "IMG1.JPG"},
        {"IMG1", "IMG1_restored.X3F", "IMG1.JPG"},
        {"/raw/name.", "/raw/name_restored.X3F", "/raw/name.JPG"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RestoredPathFor(c.input), c.restored) << c.input;
        EXPECT_EQ(JpegPathFor(c.input), c.jpeg) << c.input;
    }
}

} // namespace
} // namespace tamberlin::test
