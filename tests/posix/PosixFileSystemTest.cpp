// The disk on Linux where only POSIX has the means: pipes, symbolic links,
// permission bits, signals, and the XDG data folder. The same behaviours
// that every platform shares are tested in FileAccessTest and
// FolderListingTest.
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/job/CameraInfoLocation.h"
#include "core/files/FileAccess.h"
#include "core/files/FolderListing.h"
#include "core/Platform.h"
#include "core/posix/PosixFileSystem.h"
#include "core/posix/UnfinishedOutputs.h"
#include "support/DiskFixtures.h"
#include "support/OutcomePrinting.h"
#include "support/TempDir.h"

namespace tamberlin::test {
namespace {

TEST(PosixInput, PipesAndLinksThatLeadNowhereAreNotOpened)
{
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("nowhere", (dir / "dangling").c_str()), 0);
    InputFile file{RealFileSystem()};
    EXPECT_FALSE(file.Open(dir / "fifo")); // never waits for a writer
    EXPECT_FALSE(file.Open(dir / "dangling"));
}

using PosixOutput = OutputFileOnDisk;

TEST_F(PosixOutput, GetsTheUsualPermissionsOfANewFile)
{
    const mode_t previous = ::umask(022);
    OutputFile out{RealFileSystem()};
    ASSERT_TRUE(out.Open(dir / "new", in));
    ASSERT_TRUE(out.Commit());
    ::umask(previous);
    struct stat st {};
    ASSERT_EQ(::stat((dir / "new").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(PosixOutput, RefusesToWriteOverItsInputThroughALink)
{
    ASSERT_EQ(::symlink("in", (dir / "symlink").c_str()), 0);
    OutputFile out{RealFileSystem()};
    EXPECT_FALSE(out.Open(dir / "symlink", in));
    EXPECT_EQ(ReadFile(dir / "in"), (Bytes{1, 2, 3}));
}

TEST_F(PosixOutput, AProcessEndedByASignalLeavesNoUnfinishedOutput)
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            RemoveUnfinishedOutputsOnSignals();
            OutputFile out{RealFileSystem()};
            if (!out.Open(dir / "old", in)) {
                ::_exit(3);
            }
            out.Write(Bytes(300000, 1).data(), 300000);
            ::raise(signal); // Ctrl+C, a kill or a closed terminal, mid-write
            ::_exit(4);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // The signal still ends the process, as it would have.
        ASSERT_TRUE(WIFSIGNALED(status)) << signal;
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_EQ(ReadFile(dir / "old"), Bytes(100, 0x77));
        EXPECT_EQ(dir.Names(), (std::vector<std::string>{"in", "old"})) << signal;
    }
}

TEST_F(PosixOutput, TheHiddenNameIsShortAndPlainWhateverTheTargetsName)
{
    // 84 two-byte characters: a name of 252 bytes, near the usual limit,
    // which a cut at a fixed length would split in the middle of one.
    std::string name;
    for (int i = 0; i < 84; ++i) {
        name += "\xc3\xa9";
    }
    name += ".JPG";
    const std::unique_ptr<FileSystem> disk = posix::MakeDiskFileSystem(false);
    OutputFile out(*disk);
    ASSERT_TRUE(out.Open(dir / name, in));
    out.Write(Bytes{1, 2}.data(), 2);
    std::vector<std::string> hidden;
    for (const std::string& entry : dir.Names()) {
        if (entry != "in" && entry != "old") {
            hidden.push_back(entry);
        }
    }
    ASSERT_EQ(hidden.size(), 1u);
    EXPECT_EQ(posix::TemporaryOwner(hidden[0]), ::getpid()) << hidden[0];
    EXPECT_LT(hidden[0].size(), 40u);
    EXPECT_TRUE(std::all_of(hidden[0].begin(), hidden[0].end(), [](char c) { return c > ' ' && c < 0x7F; }));
    ASSERT_TRUE(out.Commit());
    EXPECT_EQ(ReadFile(dir / name), (Bytes{1, 2}));
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"in", "old", name}));
}

TEST_F(PosixOutput, AnOutputReadsBackWhatItHoldsUnnamedOrUnderAHiddenName)
{
    // FAT and exFAT cards take no unnamed files: outputs there have hidden names.
    for (const bool unnamed : {true, false}) {
        const std::unique_ptr<FileSystem> disk = posix::MakeDiskFileSystem(unnamed);
        OutputFile out(*disk);
        ASSERT_TRUE(out.Open(dir / "new", in));
        out.Write(kEarlier.data(), kEarlier.size());
        EXPECT_TRUE(out.SameBytesAs(dir / "old")) << unnamed;
        EXPECT_FALSE(out.SameBytesAs(dir / "in")) << unnamed;
        out.Write(Bytes{1}.data(), 1);
        ASSERT_TRUE(out.Commit());
        EXPECT_EQ(ReadFile(dir / "new"), Concat({kEarlier, Bytes{1}}));
        ::unlink((dir / "new").c_str());
    }
}

TEST_F(PosixOutput, OutputsCommittedTogetherAreEachInPlaceOrGone)
{
    // New files and a replaced one, in two folders, and one that could not
    // be started; with unnamed outputs and with hidden names.
    ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0755), 0);
    for (const bool unnamed : {true, false}) {
        const std::unique_ptr<FileSystem> disk = posix::MakeDiskFileSystem(unnamed);
        const std::string targets[] = {dir / "a", dir / "old", dir / "sub/b", dir / "missing/c"};
        std::vector<std::unique_ptr<OutputFile>> outputs;
        std::vector<OutputFile*> batch;
        for (size_t i = 0; i < std::size(targets); ++i) {
            outputs.push_back(std::make_unique<OutputFile>(*disk));
            outputs.back()->Open(targets[i], in);
            outputs.back()->Write(Bytes(1000 + i, static_cast<uint8_t>(i)).data(), 1000 + i);
            batch.push_back(outputs.back().get());
        }
        EXPECT_EQ(OutputFile::CommitTogether(batch), (std::vector<bool>{true, true, true, false}));
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(ReadFile(targets[i]), Bytes(1000 + i, static_cast<uint8_t>(i))) << targets[i];
        }
        EXPECT_EQ(dir.Names(), (std::vector<std::string>{"a", "in", "old", "sub"}));
        EXPECT_EQ(std::filesystem::directory_iterator(dir / "sub")->path().filename(), "b");
        ::unlink((dir / "a").c_str());
        ::unlink((dir / "sub/b").c_str());
    }
}

TEST(PosixListFolder, TellsPipesAndLinksAndWhereEachLinkLeads)
{
    TempDir dir;
    WriteFile(dir / "IMG.X3F", {1});
    ASSERT_EQ(::mkdir((dir / "DCIM").c_str(), 0755), 0);
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0644), 0);
    ASSERT_EQ(::symlink("IMG.X3F", (dir / "to-file").c_str()), 0);
    ASSERT_EQ(::symlink("DCIM", (dir / "to-folder").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere", (dir / "dangling").c_str()), 0);

    const FolderContents contents = RealFileSystem().ListFolder(dir.Path());
    EXPECT_EQ(contents.failure, std::nullopt);
    const struct {
        const char* name;
        EntryKind kind, target;
    } expected[] = {
        {"pipe", EntryKind::Other, EntryKind::Other},
        {"to-file", EntryKind::Link, EntryKind::File},
        {"to-folder", EntryKind::Link, EntryKind::Folder},
        {"dangling", EntryKind::Link, EntryKind::Link},
    };
    for (const auto& e : expected) {
        const FolderEntry entry = Listed(contents, e.name);
        EXPECT_EQ(entry.Kind, e.kind) << e.name;
        EXPECT_EQ(entry.Target, e.target) << e.name;
    }
}

TEST(PosixFolderListing, NamesAnyBytesAndLinksButNotLinksToFolders)
{
    TempDir dir;
    for (const char* name : {"bad\xff\xfe.X3F", "new\nline.X3F"}) {
        WriteFile(dir / name, {1});
    }
    ASSERT_EQ(::mkdir((dir / "folder.X3F").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("nowhere", (dir / "dangling.X3F").c_str()), 0);
    ASSERT_EQ(::symlink("folder.X3F", (dir / "to-folder.X3F").c_str()), 0);
    EXPECT_EQ(ListX3FNames(RealFileSystem(), dir.Path()).names,
              (std::vector<std::string>{"bad\xff\xfe.X3F", "dangling.X3F", "new\nline.X3F"}));
}

TEST(CameraInfoLocation, LivesInTheXdgDataFolderWhateverTheWorkingFolder)
{
    const std::string savedXdg = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
    const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::setenv("HOME", "/home/someone", 1);

    ::setenv("XDG_DATA_HOME", "/data/share/", 1);
    EXPECT_EQ(DefaultCamfFile(), "/data/share/tamberlin/X3F.CMF");
    ::setenv("XDG_DATA_HOME", "relative/share", 1); // not valid: ignored
    EXPECT_EQ(DefaultCamfFile(), "/home/someone/.local/share/tamberlin/X3F.CMF");
    ::unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(DefaultCamfFile(), "/home/someone/.local/share/tamberlin/X3F.CMF");
    EXPECT_EQ(CameraInfoFileIn("/x/"), "/x/tamberlin/X3F.CMF");

    savedXdg.empty() ? ::unsetenv("XDG_DATA_HOME") : ::setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
    savedHome.empty() ? ::unsetenv("HOME") : ::setenv("HOME", savedHome.c_str(), 1);
}

} // namespace
} // namespace tamberlin::test
