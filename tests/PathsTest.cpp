#include <gtest/gtest.h>

#include "core/Paths.h"

namespace tamberlin::test {
namespace {

TEST(Paths, SplitAtTheLastSeparator)
{
    const struct {
        std::string_view path, folder, name;
    } cases[] = {
        {"/a/b/c.X3F", "/a/b", "c.X3F"},
        {"/c.X3F", "/", "c.X3F"}, // a name in the root
        {"c.X3F", "", "c.X3F"},   // a name in the working folder
        {"a/b/", "a/b", ""},
        {"/", "/", ""},
        {"", "", ""},
        {"/photos.2007/IMG", "/photos.2007", "IMG"},
        {"/a/b\\c.X3F", "/a", "b\\c.X3F"}, // a backslash is part of a name here
    };
    for (const auto& c : cases) {
        const PathParts parts = SplitPath(c.path);
        EXPECT_EQ(parts.folder, c.folder) << c.path;
        EXPECT_EQ(parts.name, c.name) << c.path;
        EXPECT_EQ(LastPathComponent(c.path), c.name) << c.path;
    }
}

TEST(Paths, JoinAddsOneSeparatorWhateverTheFolderEndsWith)
{
    EXPECT_EQ(JoinPath("/card", "A.X3F"), "/card/A.X3F");
    EXPECT_EQ(JoinPath("/", "A.X3F"), "//A.X3F");
    EXPECT_EQ(JoinPath("card", "new\nline.X3F"), "card/new\nline.X3F");
    EXPECT_EQ(kPathSeparator, '/');
}

TEST(Paths, TrimTrailingSeparatorsKeepsTheRoot)
{
    EXPECT_EQ(TrimTrailingSeparators("card/"), "card");
    EXPECT_EQ(TrimTrailingSeparators("card///"), "card");
    EXPECT_EQ(TrimTrailingSeparators("/"), "/");
    EXPECT_EQ(TrimTrailingSeparators("///"), "/");
    EXPECT_EQ(TrimTrailingSeparators("/a/b"), "/a/b");
    EXPECT_EQ(TrimTrailingSeparators(""), "");
}

} // namespace
} // namespace tamberlin::test
