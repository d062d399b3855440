// What the tests of the disk start from, on every platform: a private
// folder holding an input, already open, and an earlier output that a new
// one must replace whole or leave as it was; and a name looked up in a
// folder's listing.
#pragma once

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "core/files/FileAccess.h"
#include "core/Platform.h"
#include "support/TempDir.h"
#include "support/X3FBuilder.h"

namespace tamberlin::test {

class OutputFileOnDisk : public ::testing::Test {
protected:
    void SetUp() override
    {
        WriteFile(dir / "in", {1, 2, 3});
        WriteFile(dir / "old", kEarlier);
        ASSERT_TRUE(in.Open(dir / "in"));
    }
    const Bytes kEarlier = Bytes(100, 0x77);
    TempDir dir;
    InputFile in{RealFileSystem()};
};

// The entry of name in a listing; one named "(not listed)" when none is.
inline FolderEntry Listed(const FolderContents& contents, const std::string& name)
{
    const auto it = std::find_if(contents.entries.begin(), contents.entries.end(),
                                 [&](const FolderEntry& entry) { return entry.Name == name; });
    return it == contents.entries.end() ? FolderEntry{"(not listed)", EntryKind::Other, EntryKind::Other} : *it;
}

} // namespace tamberlin::test
