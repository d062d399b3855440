#include <random>

#include <gtest/gtest.h>

#include "core/files/FileAccess.h"
#include "core/Platform.h"
#include "support/DiskFixtures.h"
#include "support/FaultyFileSystem.h"
#include "support/MemoryFileSystem.h"
#include "support/OutcomePrinting.h"
#include "support/TempDir.h"
#include "support/X3FBuilder.h"

namespace tamberlin::test {
namespace {

Bytes Pattern(size_t size, uint32_t seed = 7)
{
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (auto& byte : bytes) {
        byte = static_cast<uint8_t>(random());
    }
    return bytes;
}

struct U32Case {
    Bytes file;
    uint64_t at;
    uint32_t expected;
};

TEST(ReadU32LE, AssemblesUnsignedLittleEndianAndCountsMissingBytesAsZero)
{
    const U32Case cases[] = {
        {{0x10, 0x00, 0x00, 0x00}, 0, 16},
        {{0x00, 0x00, 0x01, 0x00}, 0, 65536},
        {{0xFF, 0xFF, 0xFF, 0xFF}, 0, 4294967295u},
        {{0x00, 0x00, 0x00, 0x80}, 0, 0x80000000u},
        {{0x9A, 0x34, 0x12}, 1, 0x1234},   // two bytes left before the end
        {{0x9A, 0x34, 0x12}, 3, 0},        // at the end
        {{0x9A, 0x34, 0x12}, 1u << 31, 0}, // far past the end
    };
    for (const U32Case& c : cases) {
        MemoryFileSystem fs;
        fs.Put("f", c.file);
        InputFile file(fs);
        ASSERT_TRUE(file.Open("f"));
        file.Seek(c.at);
        EXPECT_EQ(file.ReadU32LE(), c.expected) << "at " << c.at;
        EXPECT_FALSE(file.Failed());
    }
}

TEST(InputFile, ReadAtTheEndDeliversWhatExistsAndLeavesTheRestOfTheBuffer)
{
    MemoryFileSystem fs;
    fs.Put("f", {1, 2, 3, 4, 5});
    InputFile file(fs);
    ASSERT_TRUE(file.Open("f"));
    EXPECT_EQ(file.Size(), 5u);
    EXPECT_EQ(FileLength(file), 5u);
    EXPECT_EQ(file.Position(), 0u) << "asking the length does not move the position";

    uint8_t dest[4] = {9, 9, 9, 9};
    file.Seek(3);
    EXPECT_EQ(file.Read(dest, 4), 2u);
    EXPECT_EQ(Bytes(dest, dest + 4), (Bytes{4, 5, 9, 9}));
    EXPECT_EQ(file.Read(dest, 4), 0u);

    // After running into the end, a seek back reads from the start again.
    file.Seek(0);
    EXPECT_EQ(file.Read(dest, 2), 2u);
    EXPECT_EQ(dest[0], 1);
    EXPECT_EQ(dest[1], 2);
}

TEST(InputFile, ScatteredAndLargeReadsDeliverTheFilesBytes)
{
    TempDir dir;
    const Bytes content = Pattern(300 * 1024);
    WriteFile(dir / "f", content);
    InputFile file{RealFileSystem()};
    ASSERT_TRUE(file.Open(dir / "f"));

    // Reads, single bytes and looks into the windows, mixed as the walk and
    // its tests mix them; some go on from where the last one ended.
    std::mt19937 random(3);
    size_t at = 0;
    for (int i = 0; i < 1500; ++i) {
        at = random() % 3 == 0 ? at : random() % (content.size() + 10);
        const size_t count = (i % 5 == 0) ? random() % 100000 : random() % 40;
        const size_t expected = at >= content.size() ? 0 : std::min(count, content.size() - at);
        switch (random() % 3) {
        case 0: {
            Bytes dest(count, 0xEE);
            file.Seek(at);
            const size_t got = file.Read(dest.data(), count);
            ASSERT_EQ(got, expected) << "at " << at << " count " << count;
            ASSERT_EQ(Bytes(dest.begin(), dest.begin() + static_cast<std::ptrdiff_t>(got)), Slice(content, at, got));
            EXPECT_EQ(file.Position(), at + got);
            at += got;
            break;
        }
        case 1: {
            uint8_t byte = 0;
            ASSERT_EQ(file.ReadByteAt(at, byte), at < content.size()) << "at " << at;
            if (at < content.size()) {
                ASSERT_EQ(byte, content[at]) << "at " << at;
                ++at;
            }
            break;
        }
        default: {
            const std::span<const uint8_t> seen = file.Peek(at, count);
            ASSERT_LE(seen.size(), expected) << "at " << at;
            ASSERT_TRUE(!seen.empty() || expected == 0) << "at " << at;
            ASSERT_EQ(Bytes(seen.begin(), seen.end()), Slice(content, at, seen.size())) << "at " << at;
            at += seen.size();
        }
        }
    }
    EXPECT_FALSE(file.Failed());
}

TEST(InputFile, OpensOnlyRegularFiles)
{
    TempDir dir;
    WriteFile(dir / "file", {1});
    InputFile file{RealFileSystem()};
    EXPECT_TRUE(file.Open(dir / "file"));
    EXPECT_FALSE(file.Open(dir / "missing"));
    EXPECT_FALSE(file.Open(dir.Path())); // a folder
    EXPECT_FALSE(file.Open(""));
}

TEST(InputFile, AReadErrorIsRememberedAndDeliversNothing)
{
    MemoryFileSystem memory;
    memory.Put("f", Pattern(100000));
    FaultyFileSystem fs(memory, Faults::ReadFailsAt(50000));
    InputFile file(fs);
    ASSERT_TRUE(file.Open("f"));
    uint8_t dest[8] = {};
    file.Seek(10);
    EXPECT_EQ(file.Read(dest, 8), 8u);
    EXPECT_FALSE(file.Failed());
    file.Seek(49998);
    EXPECT_LT(file.Read(dest, 8), 8u);
    EXPECT_TRUE(file.Failed());

    // The next file opened with the same object starts without it.
    memory.Put("g", Pattern(10));
    ASSERT_TRUE(file.Open("g"));
    EXPECT_FALSE(file.Failed());
}

TEST(CopyBytes, NeverInventsBytesPastTheEndOfTheInput)
{
    MemoryFileSystem fs;
    fs.Put("in", {1, 2, 3, 4, 5, 6, 7, 8});
    struct Case {
        uint64_t from, count, copied;
        Bytes written;
    } cases[] = {
        {5, 5, 3, {6, 7, 8}},   // three bytes before the end: those three only
        {0, 0, 0, {}},          // a count of 0 reads and writes nothing
        {8, 4, 0, {}},          // at the end
        {1ull << 32, 4, 0, {}}, // far past the end: nothing wraps back to the start
        {2, 3, 3, {3, 4, 5}},
    };
    for (const Case& c : cases) {
        InputFile in(fs);
        ASSERT_TRUE(in.Open("in"));
        OutputFile out(fs);
        ASSERT_TRUE(out.Open("out", in));
        in.Seek(c.from);
        EXPECT_EQ(CopyBytes(in, out, c.count), c.copied);
        EXPECT_EQ(in.Position(), c.from + c.copied);
        ASSERT_TRUE(out.Commit());
        EXPECT_EQ(fs.Get("out"), c.written) << "from " << c.from;
    }
}

TEST(CopyBytes, LargeCopiesOnDiskAreExact)
{
    TempDir dir;
    const Bytes content = Pattern(3 * 1024 * 1024 + 7);
    WriteFile(dir / "in", content);
    InputFile in{RealFileSystem()};
    ASSERT_TRUE(in.Open(dir / "in"));
    OutputFile out{RealFileSystem()};
    ASSERT_TRUE(out.Open(dir / "out", in));
    const uint8_t head[3] = {0xAB, 0xCD, 0xEF};
    out.Write(head, 3);
    in.Seek(11);
    EXPECT_EQ(CopyBytes(in, out, content.size()), content.size() - 11);
    out.WriteU32LE(0x04030201);
    ASSERT_TRUE(out.Commit());
    EXPECT_EQ(ReadFile(dir / "out"),
              Concat({Bytes(head, head + 3), Slice(content, 11, content.size() - 11), Bytes{1, 2, 3, 4}}));
}

TEST(OutputFile, SameBytesAsComparesWithTheFileThereAndTheWritesGoOn)
{
    // More than one block of the comparison, and a byte over.
    const Bytes written = Pattern(600 * 1024 + 1);
    Bytes lastDiffers = written;
    lastDiffers.back() ^= 1;
    Bytes firstDiffers = written;
    firstDiffers.front() ^= 1;
    const struct {
        const char* name;
        std::optional<Bytes> there;
        bool same;
    } cases[] = {
        {"the same bytes", written, true},
        {"the first byte differs", firstDiffers, false},
        {"the last byte differs", lastDiffers, false},
        {"one byte longer: not read", Concat({written, Bytes{0}}), false},
        {"nothing there", std::nullopt, false},
    };
    TempDir dir;
    MemoryFileSystem memory;
    memory.MakeFolders("/m");
    const std::pair<FileSystem*, std::string> places[] = {{&memory, "/m"}, {&RealFileSystem(), dir.Path()}};
    for (const auto& [inner, folder] : places) {
        const bool inMemory = inner == &memory;
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << " in " << folder);
            const std::string there = JoinPath(folder, "there");
            if (c.there && inMemory) {
                memory.Put(there, *c.there);
            } else if (c.there) {
                WriteFile(there, *c.there);
            }
            // Every read of a file counted; none fails.
            FaultyFileSystem fs(*inner, Faults::ReadFailsAt(uint64_t{1} << 40));
            OutputFile out(fs);
            ASSERT_TRUE(out.OpenNew(JoinPath(folder, "new")));
            out.Write(written.data(), written.size() - 1000);
            out.Write(written.data() + written.size() - 1000, 1000); // still in the buffer
            EXPECT_EQ(out.SameBytesAs(there), c.same);
            EXPECT_EQ(fs.Reads() != 0, c.there && c.there->size() == written.size());
            out.Write(Bytes{1, 2}.data(), 2);
            ASSERT_EQ(out.CommitNew(JoinPath(folder, "new")), NewFileCommit::Committed);
            const Bytes committed = inMemory ? memory.Get(JoinPath(folder, "new")) : ReadFile(dir / "new");
            EXPECT_EQ(committed, Concat({written, Bytes{1, 2}})) << "the writes went on elsewhere";
            if (inMemory) {
                memory.Remove(JoinPath(folder, "new"));
                memory.Remove(there);
            } else {
                std::filesystem::remove(FsPath(dir / "new"));
                std::filesystem::remove(FsPath(dir / "there"));
            }
        }
    }
}

TEST_F(OutputFileOnDisk, ReplacesALongerFileWholeOnlyWhenCommitted)
{
    OutputFile out{RealFileSystem()};
    ASSERT_TRUE(out.Open(dir / "old", in));
    out.Write(Bytes{5, 6}.data(), 2);
    EXPECT_EQ(ReadFile(dir / "old"), Bytes(100, 0x77)) << "visible before it was complete";
    ASSERT_TRUE(out.Commit());
    EXPECT_EQ(ReadFile(dir / "old"), (Bytes{5, 6}));
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"in", "old"}));
}

TEST_F(OutputFileOnDisk, ADroppedOutputLeavesTheOldFileAndNoTrace)
{
    {
        OutputFile out{RealFileSystem()};
        ASSERT_TRUE(out.Open(dir / "old", in));
        out.Write(Bytes{5, 6}.data(), 2);
    }
    EXPECT_EQ(ReadFile(dir / "old"), Bytes(100, 0x77));
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"in", "old"}));
}

TEST_F(OutputFileOnDisk, RefusesToWriteOverItsInputByAnyName)
{
    std::filesystem::create_hard_link(FsPath(dir / "in"), FsPath(dir / "hardlink"));
    for (const std::string& path :
         {dir / "in", dir / "hardlink", JoinPath(dir / "..", LastPathComponent(dir.Path())) + "/in"}) {
        OutputFile out{RealFileSystem()};
        EXPECT_FALSE(out.Open(path, in)) << path;
    }
    EXPECT_EQ(ReadFile(dir / "in"), (Bytes{1, 2, 3}));
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"hardlink", "in", "old"}));
}

TEST_F(OutputFileOnDisk, FailuresLeaveWhatWasThereAndNoTemporaryFile)
{
    // A folder that does not exist: nothing can be started.
    {
        OutputFile out{RealFileSystem()};
        EXPECT_FALSE(out.Open(dir / "missing/new", in));
    }
    // A folder in the way of the final rename.
    ASSERT_TRUE(NewFolder(dir / "taken"));
    WriteFile(dir / "taken/inside", {1});
    {
        OutputFile out{RealFileSystem()};
        ASSERT_TRUE(out.Open(dir / "taken", in));
        out.Write(Bytes{1}.data(), 1);
        EXPECT_FALSE(out.Commit());
    }
    // A disk that fills up at the fifth byte, and one whose last step fails.
    for (const Faults& faults : {Faults::WriteFailsAt(4), Faults::CommitFails()}) {
        FaultyFileSystem fs(RealFileSystem(), faults);
        OutputFile out(fs);
        ASSERT_TRUE(out.Open(dir / "old", in));
        out.Write(Bytes(10, 1).data(), 10);
        EXPECT_FALSE(out.Commit());
    }
    EXPECT_EQ(ReadFile(dir / "old"), Bytes(100, 0x77));
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"in", "old", "taken"}));
}

TEST_F(OutputFileOnDisk, CommitOutputNamesTheFailure)
{
    {
        FaultyFileSystem fs(RealFileSystem(), Faults::WriteFailsAt(0));
        OutputFile out(fs);
        ASSERT_TRUE(out.Open(dir / "a", in));
        out.Write(Bytes{1}.data(), 1);
        EXPECT_EQ(CommitOutput(in, out), Outcome::WriteError);
    }
    {
        MemoryFileSystem memory;
        memory.Put("in", Bytes(10, 1));
        FaultyFileSystem fs(memory, Faults::ReadFailsAt(0));
        InputFile failing(fs);
        ASSERT_TRUE(failing.Open("in"));
        OutputFile out(fs);
        ASSERT_TRUE(out.Open("out", failing));
        CopyBytes(failing, out, 10);
        EXPECT_EQ(CommitOutput(failing, out), Outcome::ReadError);
        EXPECT_FALSE(memory.Has("out"));
    }
    OutputFile out{RealFileSystem()};
    ASSERT_TRUE(out.Open(dir / "b", in));
    EXPECT_EQ(CommitOutput(in, out), std::nullopt);
    EXPECT_TRUE(Exists(dir / "b"));
}

} // namespace
} // namespace tamberlin::test
