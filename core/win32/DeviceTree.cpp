#include "core/win32/DeviceTree.h"

#include <algorithm>
#include <cwctype>
#include <optional>
#include <vector>

#include "core/Sectors.h"
#include "core/win32/Handle.h"
#include "core/win32/WideText.h"
#include "core/win32/Windows.h"

#include <winioctl.h>

namespace tamberlin::win32 {

namespace {

constexpr std::string_view kDevicePrefix = "\\\\.\\";

// A drive opened with access, sharing it with every other program: the
// system and its file system go on using the drive.
Handle OpenDrive(const std::wstring& path, DWORD access)
{
    return Handle(
        CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
}

// The disk numbers a volume (\\.\E: or \\?\Volume{...}, without a
// trailing separator) lies on; nothing when it cannot be asked.
std::optional<std::vector<DWORD>> DisksOf(const std::wstring& volume)
{
    const Handle device = OpenDrive(volume, 0);
    if (!device.valid()) {
        return std::nullopt;
    }
    // Room for a volume spanning a few disks.
    std::vector<uint8_t> buffer(sizeof(VOLUME_DISK_EXTENTS) + 15 * sizeof(DISK_EXTENT));
    DWORD got = 0;
    if (!DeviceIoControl(device.get(), IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, nullptr, 0, buffer.data(),
                         static_cast<DWORD>(buffer.size()), &got, nullptr)) {
        return std::nullopt;
    }
    const auto* extents = reinterpret_cast<const VOLUME_DISK_EXTENTS*>(buffer.data());
    std::vector<DWORD> disks;
    for (DWORD i = 0; i < extents->NumberOfDiskExtents && i < 16; ++i) {
        disks.push_back(extents->Extents[i].DiskNumber);
    }
    return disks;
}

// The volume a folder's files go to, as \\?\Volume{...}\; found from its
// nearest existing parent.
std::optional<std::wstring> VolumeOfFolder(const std::string& folder)
{
    const std::optional<std::wstring> given = SystemPath(folder.empty() ? "." : folder);
    if (!given) {
        return std::nullopt;
    }
    std::wstring full(MAX_PATH, L'\0');
    const DWORD length = GetFullPathNameW(given->c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0 || length >= full.size()) {
        return std::nullopt;
    }
    full.resize(length);
    std::wstring mountPoint(MAX_PATH, L'\0');
    // The volume path name of a folder yet to be made is that of the
    // nearest parent that exists.
    for (;;) {
        if (GetVolumePathNameW(full.c_str(), mountPoint.data(), static_cast<DWORD>(mountPoint.size()))) {
            break;
        }
        const size_t separator = full.find_last_of(L"\\/");
        if (separator == std::wstring::npos || separator == 0) {
            return std::nullopt;
        }
        full.resize(separator);
    }
    mountPoint.resize(wcslen(mountPoint.c_str()));
    std::wstring volume(64, L'\0');
    if (!GetVolumeNameForVolumeMountPointW(mountPoint.c_str(), volume.data(), static_cast<DWORD>(volume.size()))) {
        return std::nullopt;
    }
    volume.resize(wcslen(volume.c_str()));
    return volume;
}

std::wstring WithoutTrailingSeparator(std::wstring path)
{
    if (!path.empty() && path.back() == L'\\') {
        path.pop_back();
    }
    return path;
}

// The disk number of \\.\PhysicalDriveN.
std::optional<DWORD> PhysicalDriveNumber(const std::string& card)
{
    constexpr std::string_view kDrive = "physicaldrive";
    std::string rest = card.substr(kDevicePrefix.size());
    std::transform(rest.begin(), rest.end(), rest.begin(), [](unsigned char c) { return std::tolower(c); });
    if (rest.rfind(kDrive, 0) != 0 || rest.size() == kDrive.size() || rest.size() > kDrive.size() + 3) {
        return std::nullopt;
    }
    DWORD number = 0;
    for (const char c : rest.substr(kDrive.size())) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        number = number * 10 + static_cast<DWORD>(c - '0');
    }
    return number;
}

} // namespace

bool IsDevicePath(const std::string& path) { return path.rfind(kDevicePrefix, 0) == 0; }

OpenedCard OpenDevice(const std::string& path)
{
    OpenedCard card;
    const std::optional<std::wstring> name = Wide(path);
    if (!name) {
        return card;
    }
    Handle device = OpenDrive(*name, GENERIC_READ);
    if (!device.valid()) {
        const DWORD error = GetLastError();
        card.failure = error == ERROR_ACCESS_DENIED                                     ? CardFailure::NotAllowed
                       : error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? CardFailure::Missing
                                                                                        : CardFailure::NotACard;
        return card;
    }
    card.failure = CardFailure::NotACard;
    GET_LENGTH_INFORMATION length{};
    DWORD got = 0;
    if (!DeviceIoControl(device.get(), IOCTL_DISK_GET_LENGTH_INFO, nullptr, 0, &length, sizeof length, &got, nullptr) ||
        length.Length.QuadPart <= 0) {
        return card;
    }
    uint32_t sector = kSectorSize;
    DISK_GEOMETRY geometry{};
    if (DeviceIoControl(device.get(), IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, &geometry, sizeof geometry, &got,
                        nullptr) &&
        IsSectorSize(geometry.BytesPerSector)) {
        sector = geometry.BytesPerSector;
    }
    card.source = MakeDeviceSource(device.Release(), static_cast<uint64_t>(length.Length.QuadPart), path, sector);
    return card;
}

bool FolderLiesOn(const std::string& folder, const std::string& card)
{
    if (!IsDevicePath(card)) {
        // An image file: only a missing one is in doubt.
        const std::optional<std::wstring> name = SystemPath(card);
        return !name || GetFileAttributesW(name->c_str()) == INVALID_FILE_ATTRIBUTES;
    }
    const std::optional<std::wstring> volume = VolumeOfFolder(folder);
    if (!volume) {
        return true;
    }
    const std::optional<std::vector<DWORD>> folderDisks = DisksOf(WithoutTrailingSeparator(*volume));
    if (!folderDisks) {
        return true;
    }
    std::optional<std::vector<DWORD>> cardDisks;
    if (const std::optional<DWORD> number = PhysicalDriveNumber(card)) {
        cardDisks = std::vector<DWORD>{*number};
    } else if (const std::optional<std::wstring> drive = Wide(card)) {
        cardDisks = DisksOf(WithoutTrailingSeparator(*drive));
    }
    if (!cardDisks) {
        return true;
    }
    return std::any_of(folderDisks->begin(), folderDisks->end(), [&](DWORD disk) {
        return std::find(cardDisks->begin(), cardDisks->end(), disk) != cardDisks->end();
    });
}

} // namespace tamberlin::win32
