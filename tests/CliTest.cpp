// tamberlin-cli as a user runs it: a real process, real files, its output
// and exit status.
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/AwkwardFolder.h"
#include "support/CameraFile.h"
#include "support/CardImage.h"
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

TEST_F(CliTest, RescueWritesALinePerFileAndNeverOverwrites)
{
    // A whole photo, one whose header is lost, and one whose directory is.
    const CameraFile whole = Photo(1);
    const CameraFile headless = Photo(3, 6000, 1500, 600);
    const CameraFile lost = Photo(2);
    CardImage card = AroundAHeadlessPhoto(whole, headless, lost);
    card.Scatter(0x9000 + lost.directory, 0x10000, 1);
    WriteFile(dir / "card.img", card.Get());

    WriteFile(dir / "good.X3F", Photo(9, 3000, 800, 600).bytes);
    const std::string lines = "0x0: rescued-0001.X3F whole\n"
                              "0x4000: rescued-0002.X3F header taken from good.X3F\n"
                              "0x9000: rescued-0003.X3F restored\n"
                              "3 X3F files rescued (1 whole, 1 restored, 1 header taken), 0 previews\n";
    RunResult r = Run({"rescue", "--like", "good.X3F", "card.img", "out"});
    EXPECT_EQ(r.out, lines);
    EXPECT_EQ(r.err, "") << "no progress line when standard error is not a terminal";
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(ReadFile(dir / "out/rescued-0001.X3F"), whole.bytes);
    EXPECT_EQ(ReadFile(dir / "out/rescued-0002.X3F"), headless.bytes);

    // Again into the same folder: every name is taken, and stays as it was.
    WriteFile(dir / "out/rescued-0001.X3F", {1, 2, 3});
    r = Run({"rescue", "card.img", "out/"});
    EXPECT_EQ(r.out, "0x0: rescued-0001-2.X3F whole\n"
                     "0x4000: rescued-0002-2.X3F header lost: rescue again with  --like GOOD.X3F , a good photo "
                     "from the same camera, to give it one\n"
                     "0x9000: rescued-0003-2.X3F restored\n"
                     "3 X3F files rescued (1 whole, 1 restored, 1 header lost), 0 previews\n");
    EXPECT_EQ(r.status, 1) << "a photo still needs its header";
    EXPECT_EQ(ReadFile(dir / "out/rescued-0001.X3F"), (Bytes{1, 2, 3}));
    EXPECT_EQ(ReadFile(dir / "out/rescued-0001-2.X3F"), whole.bytes);
    EXPECT_EQ(ReadFile(dir / "out/rescued-0003.X3F"), ReadFile(dir / "out/rescued-0003-2.X3F"));
    EXPECT_EQ(ReadFile(dir / "card.img"), card.Get());
}

TEST_F(CliTest, RescueSaysWhatFailedWithStatus1)
{
    // Cut off before its camera information, with no camera-info file.
    const CameraFile cut = Photo(1);
    CardImage card(0x4000);
    card.Place(0, Slice(cut.bytes, 0, cut.camf));
    WriteFile(dir / "cut.img", card.Get());
    WriteFile(dir / "empty.img", Bytes(0x4000, 0));

    RunResult r = Run({"rescue", "cut.img", "out"});
    EXPECT_EQ(r.out, "0x0: rescued-0001.X3F not restored, no camera information: run  tamberlin-cli acquire "
                     "GOOD.X3F  on a good file from the same camera, then  tamberlin-cli restore "
                     "out/rescued-0001.X3F\n"
                     "1 X3F file rescued (1 not restored), 0 previews\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(ReadFile(dir / "out/rescued-0001.X3F"), card.Get());

    r = Run({"rescue", "empty.img", "out2"});
    EXPECT_EQ(r.out, "0 X3F files rescued, 0 previews\n");
    EXPECT_EQ(r.status, 1);

    r = Run({"rescue", "missing.img", "out3"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "tamberlin-cli: missing.img: no such card image or device\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(Exists(dir / "out3"));

    r = Run({"rescue", "empty.img"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("OUTDIR is required"), std::string::npos) << r.err;
}

TEST_F(CliTest, RescueRefusesAFolderOnTheCardItRescues)
{
    // The card image mounted through a loop device, as a card reader's
    // volume is, in a mount namespace of this test's own.
    if (::geteuid() != 0 || ::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        GTEST_SKIP() << "mounting a card image needs root and a sandbox that allows it";
    }
    WriteFile(dir / "card.img", Bytes(4 << 20, 0));
    ASSERT_EQ(::mkdir((dir / "mnt").c_str(), 0755), 0);
    // Any file system the kernel mounts will do: ext2 is everywhere.
    const std::string format = "mkfs.ext2 -q -F " + (dir / "card.img") + " >/dev/null 2>&1";
    const std::string mount = "mount -o loop " + (dir / "card.img") + " " + (dir / "mnt") + " 2>/dev/null";
    if (std::system(format.c_str()) != 0 || std::system(mount.c_str()) != 0) {
        GTEST_SKIP() << "mkfs.ext2 or a loop mount is not available here";
    }
    // The image, and the device the image is mounted through.
    const std::string lookup = "losetup -j " + (dir / "card.img") + " -O NAME -n > " + (home / "loop");
    std::string device = std::system(lookup.c_str()) == 0 ? Text(home / "loop") : "";
    device = device.substr(0, device.find('\n'));
    for (const std::string& card : {std::string("card.img"), device}) {
        if (card.empty()) {
            continue;
        }
        const RunResult r = Run({"rescue", card, "mnt/rescued"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("mnt/rescued lies on " + card + ", the card being rescued"), std::string::npos) << r.err;
        EXPECT_FALSE(Exists(dir / "mnt/rescued")) << "the folder was made on the card";
    }
    ::umount2((dir / "mnt").c_str(), MNT_DETACH);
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
