// tamberlin-cli extract-dir as a user runs it: a line for each file it
// touched, then the count; awkward folders and files it may not read.
#include <gtest/gtest.h>

#include "cli/Printing.h"
#include "support/AwkwardFolder.h"
#include "support/CliRun.h"
#include "support/TempDir.h"

namespace tamberlin::test {
namespace {

TEST_F(CliTest, ExtractDirReportsEachFileItTouchedThenTheSummary)
{
    ASSERT_TRUE(NewFolder(dir / "card"));
    WriteFile(dir / "card/A.X3F", Camera(true).bytes);
    WriteFile(dir / "card/B.x3f", Camera(true).bytes);
    WriteFile(dir / "card/B.JPG", {7});
    WriteFile(dir / "card/C.X3F", Camera(true, false).bytes);
    WriteFile(dir / "card/D.X3F", {1});
    WriteFile(dir / "card/notes.txt", {1});

    RunResult r = Run({"extract-dir", "card/"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, Shown("card/A.X3F: DONE\ncard/C.X3F: Jpeg Not Found\ncard/D.X3F: Zero Length File\n") +
                         "1 Jpeg files created\n");
    EXPECT_EQ(ReadFile(dir / "card/B.JPG"), Bytes{7});

    // Again: the JPEG written the first time is skipped now.
    r = Run({"extract-dir", dir / "card"});
    EXPECT_EQ(r.out, Shown(dir / "card/C.X3F") + ": Jpeg Not Found\n" + Shown(dir / "card/D.X3F") +
                         ": Zero Length File\n0 Jpeg files created\n");

    RemoveFile(dir / "card/C.X3F");
    RemoveFile(dir / "card/D.X3F");
    r = Run({"extract-dir", "card"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "0 Jpeg files created\n");

    r = Run({"extract-dir", "no-such-folder"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "no-such-folder: File Not Found\n");
}

TEST_F(CliTest, ExtractDirGivesEveryFileOfAnAwkwardFolderALineAndGoesOn)
{
    ASSERT_TRUE(NewFolder(dir / "card"));
    std::string expected;
    int created = 0;
    for (const auto& [name, outcome] : MakeAwkwardFolder(dir / "card")) {
        expected += cli::ShownPath(JoinPath("card", name)) + ": " + outcome + "\n";
        created += outcome == "DONE" ? 1 : 0;
    }
    const RunResult r = Run({"extract-dir", "card"});
    EXPECT_EQ(r.out, expected + std::to_string(created) + " Jpeg files created\n");
    // Each Write Error says why: there a folder stands where the JPEG file would go.
    EXPECT_NE(r.err.find(" could not be written: "), std::string::npos) << r.err;
    EXPECT_EQ(r.status, 1);
}

TEST_F(CliTest, ExtractDirReportsAFileItMayNotReadAndGoesOn)
{
    ASSERT_TRUE(NewFolder(dir / "card"));
    WriteFile(dir / "card/A.X3F", Camera(true).bytes);
    WriteFile(dir / "card/B.X3F", Camera(true).bytes);
    if (!MakeUnreadable(dir / "card/A.X3F")) {
        GTEST_SKIP() << "this process reads the file all the same (root, or no such rights); ExtractDirectory's "
                        "awkward-folder test covers this through the fault seam";
    }
    const RunResult r = Run({"extract-dir", "card"});
    EXPECT_EQ(r.out, Shown("card/A.X3F: File Not Found\ncard/B.X3F: DONE\n") + "1 Jpeg files created\n");
    EXPECT_EQ(r.status, 1);
}

} // namespace
} // namespace tamberlin::test
