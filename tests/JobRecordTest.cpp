#include <gtest/gtest.h>

#include "core/job/CameraInfoLocation.h"
#include "core/job/JobRecord.h"
#include "core/Outcome.h"

namespace tamberlin::test {
namespace {

TEST(Outcome, EachHasTheTextTheUserHasAlwaysSeen)
{
    const struct {
        Outcome outcome;
        std::string_view text;
    } cases[] = {
        {Outcome::Created, " created"},
        {Outcome::CameraInfoExtracted, "Camera info extracted"},
        {Outcome::FileNotFound, "File Not Found"},
        {Outcome::ZeroLengthFile, "Zero Length File"},
        {Outcome::CorruptFile, "Corrupt File"},
        {Outcome::JpegNotFound, "Jpeg Not Found"},
        {Outcome::CamfNotFound, "Camf Not Found"},
        {Outcome::ReadError, "Read Error"},
        {Outcome::WriteError, "Write Error"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OutcomeText(c.outcome), c.text);
    }
}

TEST(JobRecord, StartsEmptyAndEachStatusReplacesTheLast)
{
    JobRecord job;
    EXPECT_EQ(job.StatusText, "");
    SetStatus(job, Outcome::CameraInfoExtracted);
    SetStatus(job, Outcome::FileNotFound);
    EXPECT_EQ(job.StatusText, "File Not Found");
    job.OutputPath = "/a/IMG.JPG";
    SetStatus(job, Outcome::Created);
    EXPECT_EQ(job.StatusText, "IMG.JPG created") << "Created is ReportCreated's text";
}

TEST(ReportCreated, NamesTheLastComponentWhole)
{
    const std::string longName = std::string(300, 'n') + ".JPG";
    const struct {
        std::string outputPath, outputName;
    } cases[] = {
        {"/a/b/c.JPG", "c.JPG"},      {"/photos.2007/IMG0042.JPG", "IMG0042.JPG"},
        {"IMG1.JPG", "IMG1.JPG"}, // no separator: the whole path
        {"/a/" + longName, longName},
#ifdef _WIN32
        {"C:\\a\\b\\c.JPG", "c.JPG"}, {"/a/b\\c.JPG", "c.JPG"}, // both separate
#else
        {"/a/b\\c.JPG", "b\\c.JPG"}, // a backslash is part of a name here
#endif
    };
    for (const auto& c : cases) {
        JobRecord job;
        job.StatusText = "an earlier text";
        job.OutputPath = c.outputPath;
        ReportCreated(job);
        EXPECT_EQ(job.OutputName, c.outputName);
        EXPECT_EQ(job.StatusText, c.outputName + " created");
    }
}

} // namespace
} // namespace tamberlin::test
