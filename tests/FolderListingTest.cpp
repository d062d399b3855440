#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/FolderListing.h"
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

    const auto names = ListX3FNames(dir.Path());
    ASSERT_TRUE(names);
    EXPECT_EQ(*names, (std::vector<std::string>{".X3F", "A.X3F", "b.x3f", "bad\xff\xfe.X3F", "c.X3f",
                                                 "dangling.X3F", "new\nline.X3F", "with space.X3F"}));
    EXPECT_FALSE(ListX3FNames(dir / "missing"));
}

} // namespace
} // namespace tamberlin::test
