// The Windows side of the tests' platform: the Win32 API, with paths in
// UTF-8 as the library takes them.
#include "support/TestPlatform.h"

#include "core/win32/Windows.h"

#include <psapi.h>
#include <winioctl.h>

#include <random>

#include "core/files/Paths.h"
#include "support/AwkwardFolder.h"

namespace tamberlin::test {

const std::string_view kLineEnd = "\r\n";
const std::string_view kCardDevice = "\\\\.\\Z:";
const bool kDataFolderFollowsEnvironment = false;

namespace {

std::wstring Wide(const std::string& text) { return FsPath(text).wstring(); }

// The command line that gives the program these arguments back, as the C
// runtime and CommandLineToArgvW split it: quotes around each, and
// backslashes doubled only before a quote.
std::wstring CommandLine(const std::vector<std::string>& arguments)
{
    std::wstring line;
    for (const std::string& argument : arguments) {
        const std::wstring wide = std::filesystem::path(std::u8string(argument.begin(), argument.end())).wstring();
        if (!line.empty()) {
            line += L' ';
        }
        line += L'"';
        size_t backslashes = 0;
        for (const wchar_t c : wide) {
            if (c == L'\\') {
                ++backslashes;
                continue;
            }
            line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
            backslashes = 0;
            line += c;
        }
        line.append(backslashes * 2, L'\\');
        line += L'"';
    }
    return line;
}

HANDLE Inheritable(const std::string& path, DWORD access, DWORD disposition)
{
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return CreateFileW(Wide(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                       disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

class Win32Child final : public ChildProcess {
public:
    explicit Win32Child(HANDLE process) : process_(process) {}
    ~Win32Child() override
    {
        if (process_ != nullptr) {
            Kill();
            Wait();
        }
    }
    int Wait() override
    {
        if (process_ == nullptr) {
            return status_;
        }
        WaitForSingleObject(process_, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(process_, &code);
        CloseHandle(process_);
        process_ = nullptr;
        status_ = killed_ ? -1 : static_cast<int>(code);
        return status_;
    }
    void Kill() override
    {
        if (process_ != nullptr) {
            killed_ = TerminateProcess(process_, 255) != FALSE;
        }
    }

private:
    HANDLE process_;
    int status_ = -1;
    bool killed_ = false;
};

} // namespace

std::filesystem::path FsPath(const std::string& path)
{
    std::filesystem::path native(std::u8string(path.begin(), path.end()));
    // Past the old limit of 260 characters, the form that lifts it.
    if (native.native().size() >= 248 && !native.native().starts_with(L"\\\\?\\")) {
        native = L"\\\\?\\" + std::filesystem::absolute(native).make_preferred().native();
    }
    return native;
}

std::string FromFsPath(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

bool SetEnvironment(const std::string& name, const std::string& value)
{
    return SetEnvironmentVariableW(Wide(name).c_str(), Wide(value).c_str()) != FALSE;
}

std::string MakeTempFolder()
{
    const std::string base(TrimTrailingSeparators(FromFsPath(std::filesystem::temp_directory_path())));
    std::random_device random;
    for (;;) {
        const std::string candidate = JoinPath(base, "tamberlin-test-" + std::to_string(random()));
        if (CreateDirectoryW(Wide(candidate).c_str(), nullptr)) {
            return candidate;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS) {
            std::abort();
        }
    }
}

std::string DriveRootOf(const std::string& path)
{
    return FromFsPath(std::filesystem::absolute(FsPath(path)).root_path().make_preferred());
}

std::string CardDriveLabel(const std::string& name) { return name + " (E:)"; }

bool MakeSparseFile(const std::string& path, uint64_t size)
{
    const HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD ignored = 0;
    // Where the file system cannot mark it, growing it still takes no room
    // until written on most.
    DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ignored, nullptr);
    LARGE_INTEGER end{};
    end.QuadPart = static_cast<LONGLONG>(size);
    const bool sized = SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
    CloseHandle(file);
    return sized;
}

uint64_t ResidentBytes()
{
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    return K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters) ? counters.WorkingSetSize : 0;
}

bool MakeUnreadable(const std::string&) { return false; }

std::string ProgramPath(const std::string& built)
{
    if (built.find_first_of(kPathSeparators) != std::string::npos) {
        return built;
    }
    std::wstring self(32768, L'\0');
    self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
    return JoinPath(SplitPath(FromFsPath(self)).folder, built);
}

std::unique_ptr<ChildProcess> StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                                           const std::string& folder, const std::vector<std::string>& environment,
                                           const std::string& outFile, const std::string& errFile)
{
    std::vector<std::string> all = arguments;
    all.insert(all.begin(), program);
    std::wstring line = CommandLine(all);

    // This process's environment with the test's settings set in it, for
    // the child to inherit.
    for (const std::string& setting : environment) {
        const size_t equals = setting.find('=');
        SetEnvironmentVariableW(Wide(setting.substr(0, equals)).c_str(), Wide(setting.substr(equals + 1)).c_str());
    }

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = Inheritable("NUL", GENERIC_READ, OPEN_EXISTING);
    startup.hStdOutput = Inheritable(outFile, GENERIC_WRITE, CREATE_ALWAYS);
    startup.hStdError = Inheritable(errFile, GENERIC_WRITE, CREATE_ALWAYS);
    PROCESS_INFORMATION started{};
    const bool ok = CreateProcessW(Wide(program).c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                   Wide(folder).c_str(), &startup, &started) != FALSE;
    for (HANDLE handle : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) {
        if (handle != INVALID_HANDLE_VALUE) {
            CloseHandle(handle);
        }
    }
    if (!ok) {
        return std::make_unique<Win32Child>(nullptr);
    }
    CloseHandle(started.hThread);
    return std::make_unique<Win32Child>(started.hProcess);
}

std::map<std::string, std::string> AddPlatformAwkwardNames(const std::string& folder)
{
    // A character outside the first plane of Unicode is two UTF-16 units.
    const std::string camera = "\xf0\x9f\x93\xb7 camera.X3F";
    WriteFile(JoinPath(folder, camera), FileWithPreview(5));
    WriteFile(JoinPath(folder, "hidden.X3F"), FileWithPreview(6));
    SetFileAttributesW(Wide(JoinPath(folder, "hidden.X3F")).c_str(), FILE_ATTRIBUTE_HIDDEN);
    WriteFile(JoinPath(folder, "read-only.X3F"), FileWithPreview(7));
    SetFileAttributesW(Wide(JoinPath(folder, "read-only.X3F")).c_str(), FILE_ATTRIBUTE_READONLY);
    return {{camera, "DONE"}, {"hidden.X3F", "DONE"}, {"read-only.X3F", "DONE"}};
}

ScratchDisk::ScratchDisk() = default;
ScratchDisk::~ScratchDisk() = default;

std::string ScratchDisk::Mount(const std::string&, unsigned)
{
    return "a scratch disk is mounted only on Linux; the faulty file system covers the same failures";
}

bool ScratchDisk::Fill(const std::string&) { return false; }

std::string ScratchDisk::MakeReadOnly() { return "no scratch disk"; }

std::string ScratchDisk::LeaveRoom(unsigned long) { return "no scratch disk"; }

uint64_t ScratchDisk::Free() const { return 0; }

FailingCard::FailingCard() = default;
FailingCard::~FailingCard() = default;

std::string FailingCard::Mount(const std::string&, const std::string&, unsigned)
{
    return "a card failing at write-back is mounted only on Linux; the faulty file system covers the same failure";
}

std::string FailingCard::LeaveRoom(unsigned long) { return "no card"; }

} // namespace tamberlin::test
