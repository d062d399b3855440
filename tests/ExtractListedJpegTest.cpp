#include <gtest/gtest.h>

#include "core/MemoryFileSystem.h"
#include "operations/ExtractListedJpeg.h"
#include "support/X3FBuilder.h"

namespace tamberlin::test {
namespace {

Bytes WithPreview(uint8_t fill)
{
    X3FBuilder b;
    const uint32_t preview = b.Image(ImageFormatJpeg, Bytes(6, fill));
    b.Directory({Entry(preview, 34)});
    return b.Get();
}

Bytes WithoutPreview()
{
    X3FBuilder b;
    const uint32_t raw = b.Image(30, Bytes(6, 1));
    b.Directory({Entry(raw, 34)});
    return b.Get();
}

class RecordingWindow final : public BatchWindow {
public:
    void SetWindowCaption(const std::string& text) override { log.push_back("caption " + text); }
    void SetButtonCaption(const std::string& text) override { log.push_back("button " + text); }
    void Extracted(const BatchRecord& record) override { log.push_back("extracted " + record.ListResult); }
    std::vector<std::string> log;
};

class Listing final : public FileListing {
public:
    Listing(std::string directory, std::vector<std::string> names) : directory_(std::move(directory)), names_(std::move(names)) {}
    std::string Directory() const override { return directory_; }
    size_t Count() const override { return names_.size(); }
    std::string Name(size_t index) const override { return names_.at(index); }

private:
    std::string directory_;
    std::vector<std::string> names_;
};

TEST(ExtractListedJpeg, CountsWhatItWritesAndShowsFailuresOnTheButtonAtOnce)
{
    MemoryFileSystem fs;
    fs.Put("/c/good.X3F", WithPreview(7));
    fs.Put("/c/none.X3F", WithoutPreview());
    fs.Put("/c/short.X3F", Bytes{1});
    const struct {
        std::string source;
        std::string result;
        int32_t count;
        std::vector<std::string> window;
    } cases[] = {
        {"/c/good.X3F", "DONE", 1, {}},
        {"/c/none.X3F", "Jpeg Not Found", 0, {}},
        {"/c/short.X3F", "Zero Length File", 0, {"button Zero Length File"}},
        {"/c/missing.X3F", "File Not Found", 0, {"button File Not Found"}},
        {"", "File Not Found", 0, {"button File Not Found"}}, // nothing selected
    };
    for (const auto& c : cases) {
        BatchRecord record;
        record.ListSourcePath = c.source;
        record.ListJpegPath = "/c/out.JPG";
        RecordingWindow window;
        ExtractListedJpeg(record, window, fs);
        EXPECT_EQ(record.ListResult, c.result) << c.source;
        EXPECT_EQ(record.JpegCount, c.count) << c.source;
        EXPECT_EQ(window.log, c.window) << c.source;
        EXPECT_EQ(fs.Has("/c/out.JPG"), c.count == 1) << c.source;
        fs.Remove("/c/out.JPG");
    }
}

TEST(ExtractDirectory, ExtractsEveryListedFileWithoutAJpegAndGoesOnAfterFailures)
{
    MemoryFileSystem fs;
    const std::string longName = std::string(60, 'L') + ".x3f";
    fs.Put("/card/A.X3F", WithPreview(1));
    fs.Put("/card/B.X3F", WithPreview(2));
    fs.Put("/card/B.JPG", Bytes{0x42}); // already extracted: skipped without a word
    fs.Put("/card/C.X3F", Bytes{1, 2});
    fs.Put("/card/D.X3F", WithoutPreview());
    fs.Put("/card/" + longName, WithPreview(3));
    fs.Put("/card/noext", WithPreview(4));

    BatchRecord record;
    record.JpegCount = 2; // two written by Extract File earlier in the same showing
    RecordingWindow window;
    ExtractDirectory(record, window,
                     Listing("/card", {"A.X3F", "B.X3F", "C.X3F", "D.X3F", longName, "noext"}), fs);

    EXPECT_EQ(window.log, (std::vector<std::string>{
                              "caption /card/A.X3F", "extracted DONE",
                              "caption /card/B.X3F",
                              "caption /card/C.X3F", "button Zero Length File", "extracted Zero Length File",
                              "caption /card/D.X3F", "extracted Jpeg Not Found",
                              "caption /card/" + longName, "extracted DONE",
                              "caption /card/noext", "extracted DONE",
                          }));
    EXPECT_EQ(record.JpegCount, 5);
    EXPECT_EQ(fs.Get("/card/A.JPG"), Bytes(6, 1));
    EXPECT_EQ(fs.Get("/card/B.JPG"), Bytes{0x42});
    EXPECT_EQ(fs.Get("/card/" + std::string(60, 'L') + ".JPG"), Bytes(6, 3));
    EXPECT_EQ(fs.Get("/card/noext.JPG"), Bytes(6, 4));
    EXPECT_FALSE(fs.Has("/card/C.JPG"));
    EXPECT_FALSE(fs.Has("/card/D.JPG"));
    // Extract File afterwards works on the last name visited.
    EXPECT_EQ(record.ListSourcePath, "/card/noext");
    EXPECT_EQ(record.ListJpegPath, "/card/noext.JPG");
    EXPECT_EQ(BatchSummary(record.JpegCount), "5 Jpeg files created");
}

TEST(ExtractDirectory, AddsTheSeparatorWhateverTheFolderEndsWithAndDoesNothingOnAnEmptyList)
{
    MemoryFileSystem fs;
    fs.Put("//ROOT.X3F", WithPreview(1));
    BatchRecord record;
    RecordingWindow window;
    ExtractDirectory(record, window, Listing("/", {"ROOT.X3F"}), fs);
    EXPECT_EQ(record.ListSourcePath, "//ROOT.X3F");
    EXPECT_EQ(record.JpegCount, 1);

    BatchRecord empty;
    RecordingWindow quiet;
    ExtractDirectory(empty, quiet, Listing("/card", {}), fs);
    EXPECT_TRUE(quiet.log.empty());
    EXPECT_EQ(BatchSummary(empty.JpegCount), "0 Jpeg files created");
    EXPECT_EQ(BatchSummary(1), "1 Jpeg files created");
}

} // namespace
} // namespace tamberlin::test
