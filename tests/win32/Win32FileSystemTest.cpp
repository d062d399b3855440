// The disk on Windows where Windows differs: names in UTF-16, paths past the
// old limit of 260 characters, other spellings of the same file, device
// names, read-only files, Ctrl+C and a killed process. What every platform
// shares is tested in FileAccessTest, FolderListingTest and CliTest.
#include "core/win32/Windows.h"

#include <shlobj.h>

#include <chrono>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "core/job/CameraInfoLocation.h"
#include "core/files/FileAccess.h"
#include "core/files/FolderListing.h"
#include "core/Platform.h"
#include "core/win32/UnfinishedOutputs.h"
#include "core/win32/WideText.h"
#include "support/CameraFile.h"
#include "support/DiskFixtures.h"
#include "support/OutcomePrinting.h"
#include "support/TempDir.h"
#include "support/TestPlatform.h"

namespace tamberlin::test {
namespace {

TEST(WideText, EveryNameWindowsHoldsComesBackAsItWas)
{
    const std::wstring names[] = {
        L"IMG0042.X3F",
        L"Caf\u00e9 \u5199\u771f.X3F",
        L"\U0001F4F7.X3F",                 // two UTF-16 units
        std::wstring(1, 0xD800) + L".X3F", // an unpaired surrogate, which NTFS allows
        std::wstring(1, 0xDFFF),
        L"",
    };
    for (const std::wstring& name : names) {
        const std::optional<std::wstring> back = win32::Wide(win32::Utf8(name));
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, name);
    }
    EXPECT_EQ(win32::Utf8(L"\u00e9\u5199"), "\xc3\xa9\xe5\x86\x99");
}

TEST(WideText, BytesThatAreNotTextNameNoFile)
{
    for (const std::string bytes : {"\xff", "\xc3", "\xc0\xaf", "\xe0\x80\xaf", "\xf4\x90\x80\x80", "a\x80"}) {
        EXPECT_EQ(win32::Wide(bytes), std::nullopt) << bytes;
    }
    EXPECT_EQ(win32::SystemPath(std::string("a\0b", 3)), std::nullopt) << "a NUL would name another file";
    InputFile file{RealFileSystem()};
    EXPECT_FALSE(file.Open("bad\xff.X3F"));
}

using Win32Disk = OutputFileOnDisk;

TEST_F(Win32Disk, PathsPastTheOldLimitWorkLikeAnyOther)
{
    std::string folder = dir.Path();
    for (int i = 0; i < 5; ++i) {
        folder = JoinPath(folder, std::string(60, static_cast<char>('a' + i)));
    }
    ASSERT_GT(folder.size(), 300u);
    ASSERT_TRUE(RealFileSystem().MakeFolders(folder));
    const std::string target = JoinPath(folder, "IMG.X3F");
    OutputFile out{RealFileSystem()};
    ASSERT_TRUE(out.Open(target, in));
    out.Write(Bytes{9, 8, 7}.data(), 3);
    ASSERT_TRUE(out.Commit());

    InputFile back{RealFileSystem()};
    ASSERT_TRUE(back.Open(target));
    uint8_t bytes[3] = {};
    EXPECT_EQ(back.Read(bytes, 3), 3u);
    EXPECT_EQ(Bytes(bytes, bytes + 3), (Bytes{9, 8, 7}));
    EXPECT_EQ(ListX3FNames(RealFileSystem(), folder).names, std::vector<std::string>{"IMG.X3F"});
    EXPECT_TRUE(RealFileSystem().FileExists(target));
}

TEST_F(Win32Disk, RefusesToWriteOverItsInputByAnySpelling)
{
    const std::string name = LastPathComponent(dir.Path()).data();
    for (const std::string& path : {dir / "IN", dir / "In", dir.Path() + "/in", dir / ".\\in",
                                    JoinPath(JoinPath(dir.Path(), ".."), std::string(name)) + "\\in"}) {
        OutputFile out{RealFileSystem()};
        EXPECT_FALSE(out.Open(path, in)) << path;
    }
    EXPECT_EQ(ReadFile(dir / "in"), (Bytes{1, 2, 3}));
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"in", "old"}));
}

TEST_F(Win32Disk, DevicesAreNotFiles)
{
    InputFile file{RealFileSystem()};
    for (const std::string& device : {std::string("NUL"), std::string("CON"), dir / "NUL", std::string("\\\\.\\NUL")}) {
        EXPECT_FALSE(file.Open(device)) << device;
    }
}

TEST_F(Win32Disk, ANewFileIsNeitherHiddenNorLeftHiddenBeside)
{
    OutputFile out{RealFileSystem()};
    ASSERT_TRUE(out.Open(dir / "new", in));
    out.Write(Bytes(1000, 5).data(), 1000);
    ASSERT_TRUE(out.Commit());
    const DWORD attributes = GetFileAttributesW(FsPath(dir / "new").c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY), 0u);
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"in", "new", "old"}));
}

TEST_F(Win32Disk, ConsoleInterruptionRemovesTheUnfinishedOutputAndStopsTheNext)
{
    for (const DWORD event : {DWORD{CTRL_C_EVENT}, DWORD{CTRL_BREAK_EVENT}, DWORD{CTRL_CLOSE_EVENT}}) {
        OutputFile out{RealFileSystem()};
        ASSERT_TRUE(out.Open(dir / "old", in));
        out.Write(Bytes(300000, 1).data(), 300000);
        // The handler lets the event end the process as it would have.
        EXPECT_EQ(win32::OnConsoleEvent(event), FALSE);
        EXPECT_FALSE(out.Commit()) << "an interrupted output is never put in place";
        OutputFile next{RealFileSystem()};
        EXPECT_FALSE(next.Open(dir / "other", in)) << "nothing new starts while the process ends";
        win32::ForgetInterruption();
        EXPECT_EQ(ReadFile(dir / "old"), Bytes(100, 0x77));
        EXPECT_EQ(dir.Names(), (std::vector<std::string>{"in", "old"})) << event;
    }
}

TEST_F(Win32Disk, TheCameraInfoFileIsInTheRoamingApplicationData)
{
    PWSTR known = nullptr;
    ASSERT_EQ(SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DONT_VERIFY, nullptr, &known), S_OK);
    const std::string appData = FromFsPath(known);
    CoTaskMemFree(known);
    EXPECT_EQ(DefaultCamfFile(), appData + "\\Tamberlin\\X3F.CMF");
}

class Win32Cli : public ::testing::Test {
protected:
    std::unique_ptr<ChildProcess> Start(const std::vector<std::string>& args)
    {
        return StartProgram(ProgramPath(TAMBERLIN_CLI), args, dir.Path(), {}, home / "stdout", home / "stderr");
    }
    TempDir home;
    TempDir dir;
};

TEST_F(Win32Cli, LinesEndWithCarriageReturnAndLineFeedInAPipeOrAFile)
{
    WriteFile(dir / "bad.X3F", {1});
    EXPECT_EQ(Start({"extract", "bad.X3F", "missing.X3F"})->Wait(), 1);
    const Bytes out = ReadFile(home / "stdout");
    EXPECT_EQ(std::string(out.begin(), out.end()), "bad.X3F: Zero Length File\r\nmissing.X3F: File Not Found\r\n");
}

TEST_F(Win32Cli, AProcessKilledDuringARestoreLeavesNothingBehind)
{
    // A large file without a directory or camera information: restore
    // keeps all of it, and spends long enough writing to be killed there.
    const std::string input = dir / "big.X3F";
    ASSERT_TRUE(MakeSparseFile(input, uint64_t{1} << 30));
    {
        // An image's identifier first: bytes without one are no X3F file.
        std::fstream file(FsPath(input), std::ios::in | std::ios::out | std::ios::binary);
        file.write("SECi", 4);
        ASSERT_TRUE(file.good());
    }
    WriteFile(home / "X3F.CMF", MakeCameraFile().Camf());
    WriteFile(dir / "big_restored.X3F", Bytes(10, 0x77));
    const auto unfinished = [&] {
        for (const std::string& name : dir.Names()) {
            if (name.rfind(".tamberlin-", 0) == 0) {
                return true;
            }
        }
        return false;
    };
    std::unique_ptr<ChildProcess> restore = Start({"restore", "--overwrite", "--camf", home / "X3F.CMF", "big.X3F"});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!unfinished() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(unfinished()) << "the restore never started writing";
    restore->Kill();
    EXPECT_EQ(restore->Wait(), -1);
    // The system removes the file as it closes the dead process's handles.
    for (int i = 0; i < 200 && unfinished(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"big.X3F", "big_restored.X3F"}));
    EXPECT_EQ(ReadFile(dir / "big_restored.X3F"), Bytes(10, 0x77));
}

} // namespace
} // namespace tamberlin::test
