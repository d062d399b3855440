#include <algorithm>

#include <gtest/gtest.h>

#include "core/files/FolderListing.h"
#include "core/Platform.h"
#include "support/FaultyFileSystem.h"
#include "support/MemoryFileSystem.h"
#include "support/OutcomePrinting.h"
#include "support/AwkwardFolder.h"
#include "support/DiskFixtures.h"
#include "support/TempDir.h"

namespace tamberlin::test {
namespace {

TEST(FolderListing, ListsX3FNamesInAnyCaseSortedAndNoFolders)
{
    TempDir dir;
    for (const std::string& name :
         {std::string("b.x3f"), std::string("A.X3F"), std::string("c.X3f"), std::string("notes.txt"),
          std::string("IMG.JPG"), std::string("x3f"), std::string(".X3F"), std::string("with space.X3F"),
          std::string("IMG.X3FF"), kAccentedName, kJapaneseName, kLongName}) {
        WriteFile(dir / name, {1});
    }
    ASSERT_TRUE(NewFolder(dir / "folder.X3F"));

    const X3FNames listing = ListX3FNames(RealFileSystem(), dir.Path());
    EXPECT_EQ(listing.failure, std::nullopt);
    std::vector<std::string> expected = {".X3F",           "A.X3F",       "b.x3f",       "c.X3f",
                                         "with space.X3F", kAccentedName, kJapaneseName, kLongName};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listing.names, expected);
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

TEST(ListFolder, GivesEveryNameWithWhatItIs)
{
    TempDir dir;
    WriteFile(dir / "IMG.X3F", {1});
    WriteFile(dir / "img.jpg", {1});
    WriteFile(dir / kJapaneseName, {1});
    ASSERT_TRUE(NewFolder(dir / "DCIM"));

    const FolderContents contents = RealFileSystem().ListFolder(dir.Path());
    EXPECT_EQ(contents.failure, std::nullopt);
    EXPECT_EQ(contents.entries.size(), 4u) << "no . and ..";
    const struct {
        std::string name;
        EntryKind kind, target;
    } expected[] = {
        {"IMG.X3F", EntryKind::File, EntryKind::File},
        {"img.jpg", EntryKind::File, EntryKind::File},
        {kJapaneseName, EntryKind::File, EntryKind::File},
        {"DCIM", EntryKind::Folder, EntryKind::Folder},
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

// An input that did not open is told apart by what its folder lists: the
// listing, not another attempt to open it, says what is there.
TEST(WhyUnopened, SaysWhatIsThereUnderTheNameAsWritten)
{
    TempDir dir;
    ASSERT_TRUE(NewFolder(dir / "SDIM0001.X3F"));
    WriteFile(dir / "SDIM0002.X3F", {1});
    const struct {
        std::string path;
        Unopened why;
    } cases[] = {
        {dir / "SDIM0001.X3F", Unopened::Folder},          {dir / "SDIM0002.X3F", Unopened::NoPermission},
        {dir / "SDIM0003.X3F", Unopened::Missing},         {dir / "SDIM0002.X3F/inside.X3F", Unopened::Missing},
        {dir / "missing/SDIM0001.X3F", Unopened::Missing},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WhyUnopened(RealFileSystem(), c.path), c.why) << c.path;
    }
}

} // namespace
} // namespace tamberlin::test
