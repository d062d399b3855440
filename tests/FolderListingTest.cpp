#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/FolderListing.h"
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

    const X3FNames listing = ListX3FNames(dir.Path());
    EXPECT_EQ(listing.failure, std::nullopt);
    EXPECT_EQ(listing.names, (std::vector<std::string>{".X3F", "A.X3F", "b.x3f", "bad\xff\xfe.X3F", "c.X3f",
                                                       "dangling.X3F", "new\nline.X3F", "with space.X3F"}));
    EXPECT_EQ(ListX3FNames(dir / "missing").failure, Outcome::FileNotFound);
}

// A card that fails part-way through its folder: the names read before the
// failure are kept, and the failure is not taken for the folder's end.
int entriesBeforeFailure = 0;
dirent* FailingReader(DIR* dir)
{
    if (entriesBeforeFailure-- <= 0) {
        errno = EIO;
        return nullptr;
    }
    return ::readdir(dir);
}

TEST(FolderListing, AFolderThatFailsPartWayIsAReadErrorWithWhatItGave)
{
    TempDir dir;
    for (int i = 0; i < 20; ++i) {
        WriteFile(dir / ("IMG" + std::to_string(i) + ".X3F"), {1});
    }
    entriesBeforeFailure = 12; // "." and ".." among them, in any order
    detail::readFolderEntry = FailingReader;
    const X3FNames listing = ListX3FNames(dir.Path());
    detail::readFolderEntry = ::readdir;
    EXPECT_EQ(listing.failure, Outcome::ReadError);
    EXPECT_GE(listing.names.size(), 10u);
    EXPECT_LE(listing.names.size(), 12u);
}

} // namespace
} // namespace tamberlin::test
