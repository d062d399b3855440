// Windows has no disk service that hands a user a device to read: opening
// \\.\E: needs a program run as administrator.
#include "core/Platform.h"
#include "core/win32/DeviceTree.h"

namespace tamberlin {

DiskServiceCard OpenCardThroughDiskService(const std::string&, PasswordPrompt)
{
    DiskServiceCard card;
    card.failure = DiskServiceFailure::NoService;
    card.reason = "Reading a card's drive directly needs administrator rights.";
    return card;
}

bool IsCardDevice(const std::string& path) { return win32::IsDevicePath(path); }

} // namespace tamberlin
