#include <gtest/gtest.h>

#include "core/files/Paths.h"

namespace tamberlin::test {
namespace {

struct SplitCase {
    std::string_view path, folder, name;
};

TEST(Paths, SplitAtTheLastSeparator)
{
    std::vector<SplitCase> cases = {
        {"/a/b/c.X3F", "/a/b", "c.X3F"},
        {"/c.X3F", "/", "c.X3F"}, // a name in the root
        {"c.X3F", "", "c.X3F"},   // a name in the working folder
        {"a/b/", "a/b", ""},
        {"/", "/", ""},
        {"", "", ""},
        {"/photos.2007/IMG", "/photos.2007", "IMG"},
    };
#ifdef _WIN32
    const std::vector<SplitCase> platform = {
        {"/a/b\\c.X3F", "/a/b", "c.X3F"}, // both separate
        {"C:\\raw\\IMG.X3F", "C:\\raw", "IMG.X3F"},
        {"C:IMG.X3F", "C:", "IMG.X3F"}, // in drive C's current folder
        {"\\\\server\\share\\IMG.X3F", "\\\\server\\share", "IMG.X3F"},
    };
#else
    const std::vector<SplitCase> platform = {
        {"/a/b\\c.X3F", "/a", "b\\c.X3F"}, // a backslash is part of a name here
        {"C:IMG.X3F", "", "C:IMG.X3F"},
    };
#endif
    cases.insert(cases.end(), platform.begin(), platform.end());
    for (const auto& c : cases) {
        const PathParts parts = SplitPath(c.path);
        EXPECT_EQ(parts.folder, c.folder) << c.path;
        EXPECT_EQ(parts.name, c.name) << c.path;
        EXPECT_EQ(LastPathComponent(c.path), c.name) << c.path;
    }
}

TEST(Paths, JoinAddsOneSeparatorWhateverTheFolderEndsWith)
{
    const std::string s(1, kPathSeparator);
    EXPECT_EQ(JoinPath("/card", "A.X3F"), "/card" + s + "A.X3F");
    EXPECT_EQ(JoinPath("/", "A.X3F"), "/" + s + "A.X3F");
    EXPECT_EQ(JoinPath("card", "new\nline.X3F"), "card" + s + "new\nline.X3F");
}

TEST(Paths, ShownWithThePlatformsSeparator)
{
#ifdef _WIN32
    EXPECT_EQ(kPathSeparator, '\\');
    EXPECT_EQ(WithNativeSeparators("card/DCIM\\A.X3F"), "card\\DCIM\\A.X3F");
#else
    EXPECT_EQ(kPathSeparator, '/');
    EXPECT_EQ(WithNativeSeparators("card/DCIM\\A.X3F"), "card/DCIM\\A.X3F");
#endif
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
