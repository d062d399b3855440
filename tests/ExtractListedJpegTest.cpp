#include <gtest/gtest.h>

#include "core/files/FolderListing.h"
#include "core/files/Paths.h"
#include "core/Platform.h"
#include "operations/ExtractListedJpeg.h"
#include "operations/OutputPaths.h"
#include "support/AwkwardFolder.h"
#include "support/CameraFile.h"
#include "support/FaultyFileSystem.h"
#include "support/ForwardingFileSystem.h"
#include "support/MemoryFileSystem.h"
#include "support/OutcomePrinting.h"
#include "support/RecordingBatch.h"
#include "support/WriteProtectedFileSystem.h"
#include "words/BatchWords.h"

namespace tamberlin::test {
namespace {

// A file whose only image is not a JPEG stream.
Bytes WithoutPreview()
{
    return MakeCameraFile({.headerSize = 0,
                           .preview = Bytes(6, 1),
                           .previewFormat = 30,
                           .raw = std::nullopt,
                           .camfBody = std::nullopt,
                           .propBody = std::nullopt})
        .bytes;
}

TEST(ExtractListedJpeg, CountsWhatItWritesAndEndsWithItsOutcome)
{
    MemoryFileSystem fs;
    fs.Put("/c/good.X3F", FileWithPreview(7));
    fs.Put("/c/none.X3F", WithoutPreview());
    fs.Put("/c/short.X3F", Bytes{1});
    const struct {
        std::string source;
        Outcome outcome;
        std::string result;
        int32_t count;
    } cases[] = {
        {"/c/good.X3F", Outcome::Created, "DONE", 1},
        {"/c/none.X3F", Outcome::JpegNotFound, "Jpeg Not Found", 0},
        {"/c/short.X3F", Outcome::ZeroLengthFile, "Zero Length File", 0},
        {"/c/missing.X3F", Outcome::FileNotFound, "File Not Found", 0},
        {"", Outcome::FileNotFound, "File Not Found", 0}, // nothing selected
    };
    for (const auto& c : cases) {
        BatchRecord record;
        record.ListSourcePath = c.source;
        record.ListJpegPath = "/c/out.JPG";
        EXPECT_EQ(ExtractListedJpeg(record, fs), c.outcome) << c.source;
        EXPECT_EQ(ListedJpegResult(c.outcome, record.ListJpegPath), c.result) << c.source;
        EXPECT_EQ(record.JpegCount, c.count) << c.source;
        EXPECT_EQ(fs.Has("/c/out.JPG"), c.count == 1) << c.source;
        fs.Remove("/c/out.JPG");
    }
}

TEST(ExtractDirectory, ExtractsEveryListedFileWithoutAJpegAndGoesOnAfterFailures)
{
    MemoryFileSystem fs;
    const std::string longName = std::string(60, 'L') + ".x3f";
    fs.Put("/card/A.X3F", FileWithPreview(1));
    fs.Put("/card/B.X3F", FileWithPreview(2));
    fs.Put("/card/B.JPG", Bytes{0x42}); // already extracted: skipped without a word
    fs.Put("/card/C.X3F", Bytes{1, 2});
    fs.Put("/card/D.X3F", WithoutPreview());
    fs.Put("/card/" + longName, FileWithPreview(3));
    fs.Put("/card/noext", FileWithPreview(4));

    const std::string card = JoinPath("/card", ""); // as the batch joins the folder and a name
    BatchRecord record;
    record.JpegCount = 2; // two written by Extract File earlier in the same showing
    RecordingBatch window;
    ExtractDirectory(record, window, NameListing("/card", {"A.X3F", "B.X3F", "C.X3F", "D.X3F", longName, "noext"}), fs);

    // Each file is reported, in list order, once its batch is on the disk.
    EXPECT_EQ(window.log, (std::vector<std::string>{
                              "started " + card + "A.X3F",
                              "started " + card + "B.X3F",
                              "started " + card + "C.X3F",
                              "started " + card + "D.X3F",
                              "started " + card + longName,
                              "started " + card + "noext",
                              "ended DONE",
                              "ended Zero Length File",
                              "ended Jpeg Not Found",
                              "ended DONE",
                              "ended DONE",
                          }));
    EXPECT_EQ(window.outcomes, (std::vector<Outcome>{Outcome::Created, Outcome::ZeroLengthFile, Outcome::JpegNotFound,
                                                     Outcome::Created, Outcome::Created}));
    EXPECT_EQ(record.JpegCount, 5);
    EXPECT_EQ(fs.Get("/card/A.JPG"), Bytes(6, 1));
    EXPECT_EQ(fs.Get("/card/B.JPG"), Bytes{0x42});
    EXPECT_EQ(fs.Get("/card/" + std::string(60, 'L') + ".JPG"), Bytes(6, 3));
    EXPECT_EQ(fs.Get("/card/noext.JPG"), Bytes(6, 4));
    EXPECT_FALSE(fs.Has("/card/C.JPG"));
    EXPECT_FALSE(fs.Has("/card/D.JPG"));
    // Extract File afterwards works on the last name visited.
    EXPECT_EQ(record.ListSourcePath, card + "noext");
    EXPECT_EQ(record.ListJpegPath, card + "noext.JPG");
    EXPECT_EQ(BatchSummary(record.JpegCount), "5 Jpeg files created");
}

// A folder that takes no file ends the batch at the first JPEG file it
// refuses, which nobody is told of; the files before it are told as usual,
// and the batch goes on from that file into another folder.
TEST(ExtractDirectory, AFolderThatTakesNoFileEndsTheBatchAtItsFirstJpegAndItGoesOnElsewhere)
{
    MemoryFileSystem memory;
    memory.Put("/card/A.X3F", WithoutPreview());
    memory.Put("/card/B.X3F", FileWithPreview(2));
    memory.Put("/card/C.X3F", FileWithPreview(3));
    memory.MakeFolders("/elsewhere");
    WriteProtectedFileSystem fs(memory, "/card");
    const FileListing listing = NameListing("/card", {"A.X3F", "B.X3F", "C.X3F"});

    BatchRecord record;
    RecordingBatch window;
    const std::optional<BatchRefusal> refusal = ExtractDirectory(record, window, listing, fs);
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(refusal->index, 1u);
    EXPECT_EQ(refusal->source, JoinPath("/card", "B.X3F"));
    EXPECT_EQ(refusal->jpeg, JoinPath("/card", "B.JPG"));
    EXPECT_EQ(refusal->why.problem, IoProblem::ReadOnly);
    EXPECT_EQ(window.Logged("ended"), std::vector<std::string>{"Jpeg Not Found"});
    EXPECT_EQ(window.Logged("started").size(), 2u) << "C.X3F is not visited";

    RecordingBatch elsewhere;
    EXPECT_EQ(ExtractDirectory(record, elsewhere, listing, fs, "/elsewhere", refusal->index), std::nullopt);
    EXPECT_EQ(elsewhere.Logged("ended"), (std::vector<std::string>{"DONE", "DONE"}));
    EXPECT_EQ(memory.Get("/elsewhere/B.JPG"), Bytes(6, 2));
    EXPECT_EQ(memory.Get("/elsewhere/C.JPG"), Bytes(6, 3));
    EXPECT_EQ(record.JpegCount, 2);
}

TEST(ExtractDirectory, AJpegThatWasThereInAnotherCaseCountsAsExisting)
{
    MemoryFileSystem fs;
    fs.Put("/card/e.x3f", FileWithPreview(1));
    fs.Put("/card/e.jpg", Bytes{0x42}); // written by another program: the preview is there
    // Two photos whose names differ only in case each get their own JPEG:
    // the one written first was not there before.
    fs.Put("/card/F.x3f", FileWithPreview(2));
    fs.Put("/card/f.X3F", FileWithPreview(3));

    BatchRecord record;
    RecordingBatch window;
    ExtractDirectory(record, window, NameListing("/card", {"F.x3f", "e.x3f", "f.X3F"}), fs);
    EXPECT_EQ(record.JpegCount, 2);
    EXPECT_FALSE(fs.Has("/card/e.JPG"));
    EXPECT_EQ(fs.Get("/card/e.jpg"), Bytes{0x42});
    EXPECT_EQ(fs.Get("/card/F.JPG"), Bytes(6, 2));
    EXPECT_EQ(fs.Get("/card/f.JPG"), Bytes(6, 3));
}

// Memory that logs each commit of outputs, so that a test can see that
// no file is reported before its batch is on the disk.
class LoggingFileSystem final : public ForwardingFileSystem {
public:
    LoggingFileSystem(FileSystem& inner, RecordingBatch& window) : ForwardingFileSystem(inner), window_(window) {}
    std::vector<bool> CommitTogether(std::span<ByteSink* const> sinks) override
    {
        window_.log.push_back("commit " + std::to_string(sinks.size()));
        return inner_.CommitTogether(sinks);
    }

private:
    RecordingBatch& window_;
};

TEST(ExtractDirectory, ReportsEachBatchOnceItIsOnTheDiskInListOrder)
{
    MemoryFileSystem memory;
    std::vector<std::string> names;
    for (int i = 0; i < 150; ++i) {
        names.push_back("IMG" + std::to_string(1000 + i) + ".X3F");
        memory.Put("/card/" + names.back(), i % 50 == 7 ? Bytes{1} : FileWithPreview(static_cast<uint8_t>(i)));
    }
    RecordingBatch window;
    LoggingFileSystem fs(memory, window);
    BatchRecord record;
    ExtractDirectory(record, window, NameListing("/card", names), fs);

    // Batches of at most 64 files written; each file's report follows the
    // commit of its batch, and the reports keep the list's order.
    std::vector<std::string> reports;
    size_t committed = 0;
    size_t reported = 0;
    for (const std::string& entry : window.log) {
        if (entry.rfind("commit ", 0) == 0) {
            const size_t batch = std::stoul(entry.substr(7));
            EXPECT_LE(batch, 64u);
            committed += batch;
        } else if (entry.rfind("ended ", 0) == 0) {
            reports.push_back(entry);
            reported += entry == "ended DONE" ? 1 : 0;
            EXPECT_LE(reported, committed) << "a file reported before its batch was committed";
        }
    }
    ASSERT_EQ(reports.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(reports[i], i % 50 == 7 ? "ended Zero Length File" : "ended DONE") << names[i];
    }
    EXPECT_EQ(committed, 147u);
    EXPECT_EQ(record.JpegCount, 147);
    EXPECT_EQ(memory.Get("/card/IMG1149.JPG"), Bytes(6, 149));
    EXPECT_EQ(record.ListSourcePath, JoinPath("/card", "IMG1149.X3F"));
}

TEST(ExtractDirectory, TwoNamesThatGiveOneJpegFileWriteItOnce)
{
    // A.X3F and A.x3f both give A.JPG: the second finds the first's in
    // place, in the same batch or not.
    MemoryFileSystem fs;
    fs.Put("/card/A.X3F", FileWithPreview(1));
    fs.Put("/card/A.x3f", FileWithPreview(2));
    BatchRecord record;
    RecordingBatch window;
    ExtractDirectory(record, window, NameListing("/card", {"A.X3F", "A.x3f"}), fs);
    EXPECT_EQ(window.Logged("ended"), std::vector<std::string>{"DONE"});
    EXPECT_EQ(record.JpegCount, 1);
    EXPECT_EQ(fs.Get("/card/A.JPG"), Bytes(6, 1));
}

TEST(ExtractDirectory, AddsTheSeparatorWhateverTheFolderEndsWithAndDoesNothingOnAnEmptyList)
{
    MemoryFileSystem fs;
    fs.Put("//ROOT.X3F", FileWithPreview(1));
    BatchRecord record;
    RecordingBatch window;
    ExtractDirectory(record, window, NameListing("/", {"ROOT.X3F"}), fs);
    EXPECT_EQ(record.ListSourcePath, JoinPath("/", "ROOT.X3F"));
    EXPECT_EQ(record.JpegCount, 1);

    BatchRecord empty;
    RecordingBatch quiet;
    ExtractDirectory(empty, quiet, NameListing("/card", {}), fs);
    EXPECT_TRUE(quiet.log.empty());
    EXPECT_EQ(BatchSummary(empty.JpegCount), "0 Jpeg files created");
    EXPECT_EQ(BatchSummary(1), "1 Jpeg files created");
}

// A listing whose file named gone disappears once the listing is made, just
// before the batch reads it, as on a card pulled out or cleaned up meanwhile.
FileListing VanishingListing(const std::string& directory, std::vector<std::string> names, const std::string& gone)
{
    FileListing listing = NameListing(directory, std::move(names));
    listing.name = [directory, gone, name = listing.name](size_t index) {
        std::string named = name(index);
        if (named == gone) {
            RemoveFile(JoinPath(directory, named));
        }
        return named;
    };
    return listing;
}

TEST(ExtractDirectory, GivesEveryFileOfAnAwkwardFolderAnOutcomeAndGoesOn)
{
    TempDir dir;
    std::map<std::string, std::string> outcomes = MakeAwkwardFolder(dir.Path());
    WriteFile(dir / "gone.X3F", FileWithPreview(5));
    outcomes["gone.X3F"] = "File Not Found";
    WriteFile(dir / "unreadable.X3F", FileWithPreview(6));
    outcomes["unreadable.X3F"] = "File Not Found";
    // Where the disk would let this process read it all the same, the seam
    // refuses it as the disk would refuse anyone else.
    const Faults faults =
        MakeUnreadable(dir / "unreadable.X3F") ? Faults() : Faults::Unreadable(dir / "unreadable.X3F");
    const std::vector<std::string> before = dir.Names();
    FaultyFileSystem fs(RealFileSystem(), faults);

    const X3FNames listing = ListX3FNames(fs, dir.Path());
    ASSERT_EQ(listing.failure, std::nullopt);
    BatchRecord record;
    RecordingBatch window;
    ExtractDirectory(record, window, VanishingListing(dir.Path(), listing.names, "gone.X3F"), fs);

    std::vector<std::string> expected;
    std::vector<std::string> names = before; // after: the JPEG of each done, and nothing else
    names.erase(std::find(names.begin(), names.end(), "gone.X3F"));
    int done = 0;
    for (const auto& [name, outcome] : outcomes) { // byte order, as the listing sorts
        expected.push_back("started " + (dir / name));
    }
    for (const auto& [name, outcome] : outcomes) {
        if (outcome == "DONE") {
            names.push_back(JpegPathFor(name));
            ++done;
        }
        expected.push_back("ended " + outcome);
    }
    EXPECT_EQ(window.log, expected);
    EXPECT_EQ(record.JpegCount, done);
    EXPECT_EQ(ReadFile(dir / "with space.JPG"), Bytes(6, 1));
    EXPECT_EQ(ReadFile(dir / JpegPathFor(kJapaneseName)), Bytes(6, 3));
    EXPECT_EQ(ReadFile(dir / JpegPathFor(kLongName)), Bytes(6, 4));
    // Nothing else was written: no temporary file, nothing in the way.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(dir.Names(), names);
}

} // namespace
} // namespace tamberlin::test
