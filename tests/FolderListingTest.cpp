#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/FolderListing.h"
#include "core/Platform.h"
#include "support/FaultyFileSystem.h"
#include "support/MemoryFileSystem.h"
#include "support/OutcomePrinting.h"
#include "support/TempDir.h"

namespace tamberlin::test {
namespace {

TEST(FolderListing, ListsX3FNamesInAnyCaseSortedAndNoFolders)
{
    TempDir dir;
    for (const char* name : {"b.x3f", "A.X3F", "c.X3f", "notes.txt", "IMG.JPG", "x3f", ".X3F", "with space.X3F",
                             "bad\xff\xfe.X3F", "new\nline.X3F", "IMG.X3FF"}) {
        WriteFile(dir / name, {1});
    }
    ASSERT_EQ(::mkdir((dir / "folder.X3F").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("nowhere", (dir / "dangling.X3F").c_str()), 0);
    ASSERT_EQ(::symlink("folder.X3F", (dir / "to-folder.X3F").c_str()), 0);

    const X3FNames listing = ListX3FNames(RealFileSystem(), dir.Path());
    EXPECT_EQ(listing.failure, std::nullopt);
    EXPECT_EQ(listing.names, (std::vector<std::string>{".X3F", "A.X3F", "b.x3f", "bad\xff\xfe.X3F", "c.X3f",
                                                       "dangling.X3F", "new\nline.X3F", "with space.X3F"}));
    EXPECT_EQ(ListX3FNames(RealFileSystem(), dir / "missing").failure, Outcome::FileNotFound);
}

// A card that fails part-way through its folder: the names read before the
// failure are kept, and the failure is not taken for the folder's end.
TEST(FolderListing, AFolderThatFailsPartWayIsAReadErrorWithWhatItGave)
{
    TempDir dir;
    for (int i = 0; i < 20; ++i) {
        WriteFile(dir / ("IMG" + std::to_string(i) + ".X3F"), {1});
    }
    FaultyFileSystem fs(RealFileSystem(), Faults::ListingFailsAfter(12));
    const X3FNames listing = ListX3FNames(fs, dir.Path());
    EXPECT_EQ(listing.failure, Outcome::ReadError);
    EXPECT_EQ(listing.names.size(), 12u);
    EXPECT_TRUE(std::is_sorted(listing.names.begin(), listing.names.end()));
}

FolderEntry Listed(const FolderContents& contents, const std::string& name)
{
    const auto it = std::find_if(contents.entries.begin(), contents.entries.end(),
                                 [&](const FolderEntry& entry) { return entry.Name == name; });
    return it == contents.entries.end() ? FolderEntry{"(not listed)", EntryKind::Other, EntryKind::Other} : *it;
}

TEST(ListFolder, GivesEveryNameWithWhatItIsAndWhereALinkLeads)
{
    TempDir dir;
    WriteFile(dir / "IMG.X3F", {1});
    WriteFile(dir / "img.jpg", {1});
    ASSERT_EQ(::mkdir((dir / "DCIM").c_str(), 0755), 0);
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0644), 0);
    ASSERT_EQ(::symlink("IMG.X3F", (dir / "to-file").c_str()), 0);
    ASSERT_EQ(::symlink("DCIM", (dir / "to-folder").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere", (dir / "dangling").c_str()), 0);

    const FolderContents contents = RealFileSystem().ListFolder(dir.Path());
    EXPECT_EQ(contents.failure, std::nullopt);
    EXPECT_EQ(contents.entries.size(), 7u) << "no . and ..";
    const struct {
        const char* name;
        EntryKind kind, target;
    } expected[] = {
        {"IMG.X3F", EntryKind::File, EntryKind::File},  {"img.jpg", EntryKind::File, EntryKind::File},
        {"DCIM", EntryKind::Folder, EntryKind::Folder}, {"pipe", EntryKind::Other, EntryKind::Other},
        {"to-file", EntryKind::Link, EntryKind::File},  {"to-folder", EntryKind::Link, EntryKind::Folder},
        {"dangling", EntryKind::Link, EntryKind::Link},
    };
    for (const auto& e : expected) {
        const FolderEntry entry = Listed(contents, e.name);
        EXPECT_EQ(entry.Name, e.name);
        EXPECT_EQ(entry.Kind, e.kind) << e.name;
        EXPECT_EQ(entry.Target, e.target) << e.name;
    }
    EXPECT_EQ(RealFileSystem().ListFolder(dir / "IMG.X3F").failure, Outcome::FileNotFound);
}

TEST(ListFolder, MemoryListsWhatLiesRightUnderTheFolder)
{
    MemoryFileSystem fs;
    fs.Put("/card/A.X3F", {1});
    fs.Put("/card/A.JPG", {1});
    fs.Put("/card/DCIM/B.X3F", {1});
    fs.Put("/other/C.X3F", {1});
    fs.MakeFolders("/card/empty");
    const FolderContents contents = fs.ListFolder("/card/");
    EXPECT_EQ(contents.failure, std::nullopt);
    EXPECT_EQ(contents.entries.size(), 4u);
    EXPECT_EQ(Listed(contents, "A.X3F").Kind, EntryKind::File);
    EXPECT_EQ(Listed(contents, "DCIM").Kind, EntryKind::Folder);
    EXPECT_EQ(Listed(contents, "empty").Target, EntryKind::Folder);
    EXPECT_EQ(ListX3FNames(fs, "/card").names, std::vector<std::string>{"A.X3F"});
    EXPECT_EQ(fs.ListFolder("/missing").failure, Outcome::FileNotFound);
}

} // namespace
} // namespace tamberlin::test
