// tamberlin-cli's file commands as a user runs them: acquire, restore and
// extract, a file kept or replaced, another folder, a card that takes no
// file, names in any script and files the format cannot hold.
#include <gtest/gtest.h>

#include "cli/Printing.h"
#include "support/AwkwardFolder.h"
#include "support/CameraFile.h"
#include "support/CardImage.h"
#include "support/CliRun.h"
#include "support/RestoreModel.h"
#include "support/TempDir.h"

namespace tamberlin::test {
namespace {

TEST_F(CliTest, AcquiresRestoresAndExtractsWithOneLinePerInput)
{
    WriteFile(dir / "good.X3F", Camera(true).bytes);
    WriteFile(dir / "lost.x3f", Camera(false).bytes);
    WriteFile(dir / "bad.X3F", {1, 2});
    const std::string camfFile = home / "X3F.CMF";

    RunResult r = Run({"restore", "--camf", camfFile, "lost.x3f"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "lost.x3f: Camf Not Found\n");
    EXPECT_EQ(r.err, "lost.x3f: File restore failed. - No Camera info.\n"
                     "Run \"tamberlin-cli acquire GOOD.X3F\" on a known good file from the same camera, then retry.\n");
    EXPECT_FALSE(Exists(dir / "lost_restored.X3F"));

    r = Run({"acquire", "--camf", camfFile, "good.X3F"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "good.X3F: Camera info extracted (the file names no camera)\n");
    const Bytes camf = Camera(true).Camf();
    EXPECT_EQ(ReadFile(camfFile), camf);

    r = Run({"restore", "--camf", camfFile, "lost.x3f", dir / "bad.X3F"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "lost.x3f: lost_restored.X3F created\n" + Shown(dir / "bad.X3F") + ": Zero Length File\n");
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

// "File Not Found" for something that is there says what it is, on
// standard error after the line; for nothing there, the line says it all.
TEST_F(CliTest, AnInputThatDoesNotOpenSaysWhyWhenSomethingIsThere)
{
    ASSERT_TRUE(NewFolder(dir / "folder.X3F"));
    WriteFile(home / "X3F.CMF", Camera(true).Camf());
    for (const std::vector<std::string>& command : {std::vector<std::string>{"extract"},
                                                    {"restore", "--camf", home / "X3F.CMF"},
                                                    {"acquire", "--camf", home / "o.CMF"}}) {
        SCOPED_TRACE(command[0]);
        std::vector<std::string> args = command;
        args.push_back("folder.X3F");
        RunResult r = Run(args);
        EXPECT_EQ(r.out, "folder.X3F: File Not Found\n");
        EXPECT_EQ(r.err, "tamberlin-cli: folder.X3F cannot be opened: it is a folder\n");
        EXPECT_EQ(r.status, 1);
        args.back() = "missing.X3F";
        r = Run(args);
        EXPECT_EQ(r.out, "missing.X3F: File Not Found\n");
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(CliTest, AFileThereIsKeptUnlessOverwriteIsGiven)
{
    // A camera set to RAW+JPEG, and a restore made before.
    WriteFile(dir / "SDIM0001.X3F", Camera(true).bytes);
    const Bytes cameras = {0xFF, 0xD8, 'c', 'a', 'm', 0xFF, 0xD9};
    WriteFile(dir / "SDIM0001.jpg", cameras);
    WriteFile(dir / "SDIM0001_restored.X3F", {1, 2, 3});
    const std::string camf = home / "X3F.CMF";
    WriteFile(camf, Camera(true).Camf());

    RunResult r = Run({"extract", "SDIM0001.X3F"});
    EXPECT_EQ(r.out, "SDIM0001.X3F: SDIM0001.jpg exists\n");
    EXPECT_EQ(r.status, 1);
    r = Run({"restore", "--camf", camf, "SDIM0001.X3F"});
    EXPECT_EQ(r.out, "SDIM0001.X3F: SDIM0001_restored.X3F exists\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(ReadFile(dir / "SDIM0001.jpg"), cameras);
    EXPECT_EQ(ReadFile(dir / "SDIM0001_restored.X3F"), (Bytes{1, 2, 3}));

    r = Run({"extract", "--overwrite", "SDIM0001.X3F"});
    EXPECT_EQ(r.out, "SDIM0001.X3F: SDIM0001.jpg created\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(ReadFile(dir / "SDIM0001.jpg"), Camera(true).Jpeg());
    r = Run({"restore", "--overwrite", "--camf", camf, "SDIM0001.X3F"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(ReadFile(dir / "SDIM0001_restored.X3F"), *ModelRestore(Camera(true).bytes, Camera(true).Camf()));
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"SDIM0001.X3F", "SDIM0001.jpg", "SDIM0001_restored.X3F"}));
}

TEST_F(CliTest, OutputDirWritesWhereTheUserSaysUnderTheSameNames)
{
    ASSERT_TRUE(NewFolder(dir / "card"));
    ASSERT_TRUE(NewFolder(dir / "out"));
    WriteFile(dir / "card/A.X3F", Camera(true).bytes);
    WriteFile(dir / "card/B.X3F", Camera(true).bytes);
    WriteFile(dir / "out/b.jpg", {7});

    RunResult r = Run({"extract", "-o", "out", "card/A.X3F"});
    EXPECT_EQ(r.out, Shown("card/A.X3F") + ": A.JPG created\n");
    WriteFile(home / "X3F.CMF", Camera(true).Camf());
    r = Run({"restore", "--camf", home / "X3F.CMF", "--output-dir", "out/", "card/A.X3F"});
    EXPECT_EQ(r.out, Shown("card/A.X3F") + ": A_restored.X3F created\n") << r.err;
    EXPECT_EQ(ReadFile(dir / "out/A_restored.X3F"), *ModelRestore(Camera(true).bytes, Camera(true).Camf()));
    r = Run({"extract", "-o", "out", "card/A.X3F"});
    EXPECT_EQ(r.out, Shown("card/A.X3F") + ": A.JPG exists\n") << "the same rule there";
    // extract-dir skips what the folder it writes into holds already.
    RemoveFile(dir / "out/A.JPG");
    r = Run({"extract-dir", "-o", "out", "card"});
    EXPECT_EQ(r.out, Shown("card/A.X3F") + ": DONE\n1 Jpeg files created\n");
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"card", "out"}));
    EXPECT_EQ(ReadFile(dir / "out/A.JPG"), Camera(true).Jpeg());
    EXPECT_EQ(ReadFile(dir / "out/b.jpg"), Bytes{7});

    r = Run({"extract", "-o", "no-such-folder", "card/A.X3F"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("no-such-folder"), std::string::npos) << r.err;
}

TEST_F(CliTest, AWriteProtectedCardSaysWhy)
{
    const std::string card = dir / "card";
    ASSERT_TRUE(NewFolder(card));
    ScratchDisk disk;
    if (const std::string why = disk.Mount(card, 512); !why.empty()) {
        GTEST_SKIP() << why;
    }
    WriteFile(card + "/A.X3F", Camera(true).bytes);
    WriteFile(card + "/B.X3F", Camera(true).bytes);
    if (const std::string why = disk.MakeReadOnly(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    RunResult r = Run({"extract", "card/A.X3F"});
    EXPECT_EQ(r.out, Shown("card/A.X3F") + ": Write Error\n") << "the line stays as it is";
    EXPECT_EQ(r.err, "tamberlin-cli: " + Shown("card/A.JPG") +
                         " could not be written: the disk is write-protected (--output-dir DIR writes elsewhere)\n");
    EXPECT_EQ(r.status, 1);
    // Acquire has no other folder to offer.
    r = Run({"acquire", "--camf", "card/X3F.CMF", "card/A.X3F"});
    EXPECT_EQ(r.out, Shown("card/A.X3F") + ": Write Error\n");
    EXPECT_EQ(r.err,
              "tamberlin-cli: " + Shown("card/X3F.CMF") + " could not be written: the disk is write-protected\n");

    // A folder's extraction stops at the first JPEG file: the next would
    // fail the same way.
    r = Run({"extract-dir", "card"});
    EXPECT_EQ(r.out, Shown("card/A.X3F") + ": Write Error\n0 Jpeg files created\n");
    EXPECT_EQ(r.err, "tamberlin-cli: " + Shown("card/A.JPG") +
                         " could not be written: the disk is write-protected (--output-dir DIR writes elsewhere)\n");
    EXPECT_EQ(r.status, 1);
    ASSERT_TRUE(NewFolder(dir / "out"));
    r = Run({"extract", "-o", "out", "card/A.X3F"});
    EXPECT_EQ(r.status, 0) << r.out;

    // A rescue into it, or into a folder to be made on it, is refused
    // before the card is read.
    WriteFile(dir / "other.img", Photo(1).bytes);
    for (const std::string folder : {"card", "card/photos"}) {
        r = Run({"rescue", "other.img", folder});
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "tamberlin-cli: " + Shown(folder) +
                             (folder == "card" ? ": cannot write there" : ": the folder cannot be made") +
                             ": the disk is write-protected\n");
        EXPECT_EQ(r.status, 1);
    }
}

TEST_F(CliTest, OnlyX3FFilesAreRestoredAndCamerasAreToldApart)
{
    if (!kDataFolderFollowsEnvironment) {
        GTEST_SKIP() << "this platform's data folder cannot be moved for one process, and tests never write the "
                        "user's own; the Linux run covers it";
    }
    const auto camera = [](const std::string& model, bool withCamf, uint8_t seed) {
        return MakeCameraFile({.headerSize = 16,
                               .preview = Bytes{0xFF, 0xD8, 0xFF, 0xD9},
                               .raw = std::nullopt,
                               .camfBody = withCamf ? std::optional<size_t>(40) : std::nullopt,
                               .camfSeed = seed,
                               .model = model});
    };
    WriteFile(dir / "sd10.X3F", camera("SIGMA SD10", true, 1).bytes);
    WriteFile(dir / "dp2.X3F", camera("SIGMA DP2", true, 2).bytes);
    WriteFile(dir / "lost.X3F", camera("SIGMA DP2", false, 0).bytes);
    WriteFile(dir / "notes.X3F", {'h', 'e', 'l', 'l', 'o', '\n'});
    WriteFile(dir / "photo.X3F", {0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J', 'F', 'I', 'F', 0, 0xFF, 0xD9});

    RunResult r = Run({"restore", "notes.X3F", "photo.X3F"});
    EXPECT_EQ(r.out, "notes.X3F: Corrupt File\nphoto.X3F: Corrupt File\n");
    EXPECT_EQ(dir.Names().size(), 5u);

    r = Run({"acquire", "sd10.X3F"});
    EXPECT_EQ(r.out, "sd10.X3F: Camera info extracted (SIGMA SD10)\n");
    r = Run({"restore", "lost.X3F"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "lost.X3F: Camf Not Found\n");
    EXPECT_EQ(r.err, "lost.X3F: File restore failed. - No Camera info for the SIGMA DP2.\n"
                     "Run \"tamberlin-cli acquire GOOD.X3F\" on a known good file from a SIGMA DP2, then retry.\n");
    EXPECT_FALSE(Exists(dir / "lost_restored.X3F"));

    r = Run({"acquire", "dp2.X3F"});
    EXPECT_EQ(r.out, "dp2.X3F: Camera info extracted (SIGMA DP2; replaces the SIGMA SD10's as the last acquired)\n");
    r = Run({"acquire", "sd10.X3F"});
    r = Run({"restore", "lost.X3F"});
    EXPECT_EQ(r.out, "lost.X3F: lost_restored.X3F created\n");
    EXPECT_EQ(ReadFile(dir / "lost_restored.X3F"),
              *ModelRestore(camera("SIGMA DP2", false, 0).bytes, camera("SIGMA DP2", true, 2).Camf()))
        << "the DP2's, though the SD10's was acquired last";

    // A file named with --camf is used as given; one that holds no camera
    // information is refused.
    WriteFile(home / "garbage.cmf", {'g', 'a', 'r', 'b', 'a', 'g', 'e'});
    RemoveFile(dir / "lost_restored.X3F");
    r = Run({"restore", "--camf", home / "garbage.cmf", "lost.X3F"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("garbage.cmf holds no Camera info"), std::string::npos) << r.err;
    EXPECT_FALSE(Exists(dir / "lost_restored.X3F"));
}

TEST_F(CliTest, APathThatBeginsWithASlashIsNeverAnOption)
{
    // On Windows "/photos/a.X3F" is a.X3F in photos on the current drive.
    WriteFile(dir / "a.X3F", Camera(true).bytes);
    std::string path = dir / "a.X3F";
    if (path.size() > 2 && path[1] == ':') {
        path = path.substr(2);
    }
    std::replace(path.begin(), path.end(), '\\', '/');
    const RunResult r = Run({"extract", path});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, Shown(path) + ": a.JPG created\n");
}

TEST_F(CliTest, TheDefaultCameraInfoFileIsMadeWithItsFolderWhenFirstNeeded)
{
    if (!kDataFolderFollowsEnvironment) {
        GTEST_SKIP() << "this platform's data folder cannot be moved for one process, and tests never write the "
                        "user's own; the Linux run covers it";
    }
    WriteFile(dir / "good.X3F", Camera(true).bytes);
    WriteFile(dir / "lost.x3f", Camera(false).bytes);
    RunResult r = Run({"restore", "lost.x3f"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("No Camera info"), std::string::npos) << r.err;

    r = Run({"acquire", "good.X3F"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(ReadFile(home / "data/tamberlin/X3F.CMF"), Camera(true).Camf());
    r = Run({"restore", "lost.x3f"});
    EXPECT_EQ(r.out, "lost.x3f: lost_restored.X3F created\n");
}

TEST_F(CliTest, NamesInAnyScriptAreTakenAndPrintedAsTheyAre)
{
    const std::string camfFile = home / kAccentedName;
    for (const std::string& name : {kAccentedName, kJapaneseName, kLongName}) {
        WriteFile(dir / name, Camera(true).bytes);
        const std::string stem = name.substr(0, name.size() - 4);
        RunResult r = Run({"acquire", "--camf", camfFile, name});
        EXPECT_EQ(r.out, name + ": Camera info extracted (the file names no camera)\n");
        EXPECT_EQ(ReadFile(camfFile), Camera(true).Camf());
        r = Run({"extract", name});
        EXPECT_EQ(r.out, name + ": " + stem + ".JPG created\n");
        EXPECT_EQ(ReadFile(dir / (stem + ".JPG")), (Bytes{0xFF, 0xD8, 1, 2, 0xFF, 0xD9}));
        r = Run({"restore", "--camf", camfFile, dir / name});
        EXPECT_EQ(r.out, Shown(dir / name) + ": " + stem + "_restored.X3F created\n");
        EXPECT_EQ(r.status, 0) << name;
        EXPECT_EQ(ReadFile(dir / (stem + "_restored.X3F")), *ModelRestore(Camera(true).bytes, Camera(true).Camf()));
    }
}

TEST_F(CliTest, AFileLargerThanTheFormatCanAddressIsCorruptForEveryCommand)
{
    if (!MakeSparseFile(dir / "huge.X3F", (uint64_t{1} << 32) + 64)) {
        GTEST_SKIP() << "this file system cannot hold a sparse file over 4 GiB";
    }
    WriteFile(home / "X3F.CMF", Camera(true).Camf());
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"restore", "--camf", home / "X3F.CMF", "huge.X3F"},
          {"extract", "huge.X3F"},
          {"acquire", "--camf", home / "other.CMF", "huge.X3F"}}) {
        const RunResult r = Run(args);
        EXPECT_EQ(r.out, "huge.X3F: Corrupt File\n") << args[0];
        EXPECT_EQ(r.status, 1);
    }
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"huge.X3F"});
}

TEST(ShownPath, QuotesOnlyWhatWouldBreakTheLineTheWayLsDoes)
{
    const struct {
        std::string path;
        std::string shown;
    } cases[] = {
        {"/card/IMG0001.X3F", WithNativeSeparators("/card/IMG0001.X3F")},
        {"with space and 'quote'.X3F", "with space and 'quote'.X3F"},
        {"caf\xc3\xa9 and bad\xff.X3F", "caf\xc3\xa9 and bad\xff.X3F"},
        {"a\nb", "'a'$'\\n''b'"},
        {"\nlead", "''$'\\n''lead'"},
        {"it's\nx", "'it'\\''s'$'\\n''x'"},
        {"tab\there", "'tab'$'\\t''here'"},
        {"esc\x1b[31mred", "'esc'$'\\033''[31mred'"},
        {"del\x7fx", "'del'$'\\177''x'"},
        {"two\r\n", "'two'$'\\r\\n'"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cli::ShownPath(c.path), c.shown);
    }
}

} // namespace
} // namespace tamberlin::test
