// The drives of Windows: the letters the system has, their kinds, and the
// volumes' names. Asking a volume its name can block for a long time on a
// card reader or a network drive that stopped answering, so names are
// asked on threads of their own and kept; a drive whose answer has not
// come yet is listed by its letter alone.
#include "core/win32/Windows.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "core/Drives.h"
#include "core/win32/WideText.h"

namespace tamberlin {

namespace {

using Clock = std::chrono::steady_clock;

// How long a listing waits for names it has just asked for: a drive that
// answers at all answers well within it.
constexpr auto kPatience = std::chrono::milliseconds(100);
// How long a name is believed: another card may be in the reader now.
constexpr auto kFreshness = std::chrono::seconds(5);

struct Name {
    std::wstring text;
    bool answered = false;
    bool asking = false;
    Clock::time_point when{};
};

struct Names {
    std::mutex mutex;
    std::condition_variable answered;
    std::map<std::wstring, Name> byRoot;
};

// Never destroyed: a thread still asking a dead drive may write to it
// while the process ends.
Names& TheNames()
{
    static auto* names = new Names;
    return *names;
}

void AskName(const std::wstring& root)
{
    std::thread([root] {
        wchar_t volume[MAX_PATH + 1] = {};
        // No message box for a drive without a medium.
        DWORD mode = 0;
        SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &mode);
        const bool found =
            GetVolumeInformationW(root.c_str(), volume, MAX_PATH + 1, nullptr, nullptr, nullptr, nullptr, 0) != FALSE;
        SetThreadErrorMode(mode, nullptr);
        Names& names = TheNames();
        {
            std::lock_guard lock(names.mutex);
            Name& name = names.byRoot[root];
            name.text = found ? volume : L"";
            name.answered = true;
            name.asking = false;
            name.when = Clock::now();
        }
        names.answered.notify_all();
    }).detach();
}

// The system drive first: the one the program most likely starts on.
std::wstring SystemRoot()
{
    wchar_t folder[MAX_PATH + 1] = {};
    const UINT length = GetWindowsDirectoryW(folder, MAX_PATH + 1);
    return length >= 3 && folder[1] == L':' ? std::wstring(folder, 3) : std::wstring(L"C:\\");
}

} // namespace

std::vector<Drive> ListDrives()
{
    std::vector<std::wstring> roots;
    wchar_t buffer[512] = {};
    const DWORD length = GetLogicalDriveStringsW(511, buffer);
    for (const wchar_t* root = buffer; length > 0 && length < 512 && *root != L'\0'; root += wcslen(root) + 1) {
        roots.emplace_back(root);
    }
    const std::wstring system = SystemRoot();
    std::stable_partition(roots.begin(), roots.end(), [&](const std::wstring& root) {
        return CompareStringOrdinal(root.c_str(), -1, system.c_str(), -1, TRUE) == CSTR_EQUAL;
    });

    std::vector<bool> removable;
    for (const std::wstring& root : roots) {
        removable.push_back(GetDriveTypeW(root.c_str()) == DRIVE_REMOVABLE);
    }

    Names& names = TheNames();
    std::unique_lock lock(names.mutex);
    const auto now = Clock::now();
    std::vector<std::wstring> asked;
    for (const std::wstring& root : roots) {
        Name& name = names.byRoot[root];
        if (!name.asking && (!name.answered || now - name.when > kFreshness)) {
            name.asking = true;
            asked.push_back(root);
            AskName(root);
        }
    }
    names.answered.wait_until(lock, now + kPatience, [&] {
        return std::none_of(asked.begin(), asked.end(),
                            [&](const std::wstring& root) { return names.byRoot[root].asking; });
    });

    std::vector<Drive> drives;
    for (size_t i = 0; i < roots.size(); ++i) {
        const std::wstring& root = roots[i];
        const std::wstring& volume = names.byRoot[root].text;
        const std::wstring letter = root.substr(0, 2); // "E:"
        const std::wstring label = volume.empty() ? letter : volume + L" (" + letter + L")";
        drives.push_back({win32::Utf8(root), win32::Utf8(label), removable[i]});
    }
    return drives;
}

// The removable drives, by the names ListDrives has learnt: each read as
// its volume's device, \\.\E:, whose size only opening it would tell.
std::vector<RemovableCard> ListRemovableCards()
{
    std::vector<RemovableCard> cards;
    for (const Drive& drive : ListDrives()) {
        if (drive.removable && drive.root.size() >= 2) {
            cards.push_back({"\\\\.\\" + drive.root.substr(0, 2), drive.label, 0, {drive.root}});
        }
    }
    return cards;
}

} // namespace tamberlin
