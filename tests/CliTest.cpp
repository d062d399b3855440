// tamberlin-cli as a user runs it: a real process, real files, its output
// and exit status.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/AwkwardFolder.h"
#include "support/CameraFile.h"
#include "support/RestoreModel.h"
#include "support/TempDir.h"

extern char** environ;

namespace tamberlin::test {
namespace {

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

std::string Text(const std::string& path)
{
    const Bytes bytes = ReadFile(path);
    return std::string(bytes.begin(), bytes.end());
}

class CliTest : public ::testing::Test {
protected:
    RunResult Run(std::vector<std::string> args)
    {
        args.insert(args.begin(), TAMBERLIN_CLI);
        std::vector<char*> argv;
        for (std::string& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        // The camera-info file goes to the test's own data folder.
        std::vector<std::string> env = {"XDG_DATA_HOME=" + (home / "data"), "HOME=" + home.Path(),
                                        "PATH=/usr/bin:/bin"};
        std::vector<char*> envp;
        for (std::string& e : env) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, (home / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, (home / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addchdir_np(&actions, dir.Path().c_str());
        pid_t pid = 0;
        RunResult result;
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
            int wstatus = 0;
            ::waitpid(pid, &wstatus, 0);
            result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        result.out = Text(home / "stdout");
        result.err = Text(home / "stderr");
        return result;
    }

    static CameraFile Camera(bool withCamf, bool withPreview = true)
    {
        return MakeCameraFile({.headerSize = 16,
                               .preview = Bytes{0xFF, 0xD8, 1, 2, 0xFF, 0xD9},
                               .previewFormat = withPreview ? ImageFormatJpeg : 30u,
                               .raw = std::nullopt,
                               .camfBody = withCamf ? std::optional<size_t>(12) : std::nullopt,
                               .propBody = 8});
    }

    TempDir home; // outside the folder the commands work in
    TempDir dir;
};

TEST_F(CliTest, AcquiresRestoresAndExtractsWithOneLinePerInput)
{
    WriteFile(dir / "good.X3F", Camera(true).bytes);
    WriteFile(dir / "lost.x3f", Camera(false).bytes);
    WriteFile(dir / "bad.X3F", {1, 2});

    RunResult r = Run({"restore", "lost.x3f"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "lost.x3f: File restore failed. - No Camera info.\n"
                     "Run  tamberlin-cli acquire GOOD.X3F  on a known good file from the same camera, then retry.\n");
    EXPECT_FALSE(Exists(dir / "lost_restored.X3F"));

    r = Run({"acquire", "good.X3F"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "good.X3F: Camera info extracted\n");
    const Bytes camf = Camera(true).Camf();
    EXPECT_EQ(ReadFile(home / "data/tamberlin/X3F.CMF"), camf);

    r = Run({"restore", "lost.x3f", dir / "bad.X3F"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "lost.x3f: lost_restored.X3F created\n" + (dir / "bad.X3F") + ": Zero Length File\n");
    EXPECT_EQ(ReadFile(dir / "lost_restored.X3F"), *ModelRestore(Camera(false).bytes, camf));

    r = Run({"extract", "good.X3F", "lost.x3f"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "good.X3F: good.JPG created\nlost.x3f: lost.JPG created\n");
    EXPECT_EQ(ReadFile(dir / "good.JPG"), (Bytes{0xFF, 0xD8, 1, 2, 0xFF, 0xD9}));

    r = Run({"acquire", "--camf", home / "other.cmf", "bad.X3F"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "bad.X3F: Zero Length File\n");

    // Only the program's own place is made: a mistyped folder is not.
    r = Run({"acquire", "--camf", home / "no/such/folder/x.cmf", "good.X3F"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "good.X3F: Write Error\n");
    EXPECT_FALSE(Exists(home / "no"));
}

TEST_F(CliTest, ExtractDirReportsEachFileItTouchedThenTheSummary)
{
    ASSERT_EQ(::mkdir((dir / "card").c_str(), 0755), 0);
    WriteFile(dir / "card/A.X3F", Camera(true).bytes);
    WriteFile(dir / "card/B.x3f", Camera(true).bytes);
    WriteFile(dir / "card/B.JPG", {7});
    WriteFile(dir / "card/C.X3F", Camera(true, false).bytes);
    WriteFile(dir / "card/D.X3F", {1});
    WriteFile(dir / "card/notes.txt", {1});

    RunResult r = Run({"extract-dir", "card/"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "card/A.X3F: DONE\ncard/C.X3F: Jpeg Not Found\ncard/D.X3F: Zero Length File\n"
                     "1 Jpeg files created\n");
    EXPECT_EQ(ReadFile(dir / "card/B.JPG"), Bytes{7});

    // Again: the JPEG written the first time is skipped now.
    r = Run({"extract-dir", dir / "card"});
    EXPECT_EQ(r.out, (dir / "card/C.X3F") + ": Jpeg Not Found\n" + (dir / "card/D.X3F") +
                         ": Zero Length File\n0 Jpeg files created\n");

    ::unlink((dir / "card/C.X3F").c_str());
    ::unlink((dir / "card/D.X3F").c_str());
    r = Run({"extract-dir", "card"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "0 Jpeg files created\n");

    r = Run({"extract-dir", "no-such-folder"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "no-such-folder: File Not Found\n");
}

TEST_F(CliTest, ExtractDirGivesEveryFileOfAnAwkwardFolderALineAndGoesOn)
{
    ASSERT_EQ(::mkdir((dir / "card").c_str(), 0755), 0);
    std::string expected;
    for (const auto& [name, outcome] : MakeAwkwardFolder(dir / "card")) {
        expected += "card/" + name + ": " + outcome + "\n";
    }
    const RunResult r = Run({"extract-dir", "card"});
    EXPECT_EQ(r.out, expected + "4 Jpeg files created\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 1);
}

TEST_F(CliTest, ExtractDirReportsAFileItMayNotReadAndGoesOn)
{
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root reads a file of mode 000; ExtractDirectory's awkward-folder test covers this "
                        "through the fault seam";
    }
    ASSERT_EQ(::mkdir((dir / "card").c_str(), 0755), 0);
    WriteFile(dir / "card/A.X3F", Camera(true).bytes);
    WriteFile(dir / "card/B.X3F", Camera(true).bytes);
    ASSERT_EQ(::chmod((dir / "card/A.X3F").c_str(), 0), 0);
    const RunResult r = Run({"extract-dir", "card"});
    EXPECT_EQ(r.out, "card/A.X3F: File Not Found\ncard/B.X3F: DONE\n1 Jpeg files created\n");
    EXPECT_EQ(r.status, 1);
}

TEST_F(CliTest, UsageErrorsGoToStandardErrorWithStatus2)
{
    struct Case {
        std::vector<std::string> args;
        std::string says;  // what the first line tells
        std::string usage; // and the usage that follows: the commands', or the command's own
    };
    const Case cases[] = {
        {{}, "subcommand is required", "extract-dir"},
        {{"restore"}, "X3F is required", "Usage:"},
        {{"frobnicate"}, "unknown command 'frobnicate'", "extract-dir"},
        {{"-V"}, "unknown option '-V'", "extract-dir"},
        {{"acquire", "a", "b"}, "not expected", "Usage:"},
        {{"extract", "--bogus", "a"}, "not expected", "Usage:"},
    };
    for (const Case& c : cases) {
        const RunResult r = Run(c.args);
        EXPECT_EQ(r.status, 2) << c.says;
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.substr(0, r.err.find('\n')).find(c.says), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.usage), std::string::npos) << r.err;
    }
    RunResult r = Run({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("extract-dir"), std::string::npos);
    r = Run({"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("tamberlin-cli"), std::string::npos);
}

} // namespace
} // namespace tamberlin::test
