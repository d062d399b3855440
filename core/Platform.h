// What each platform provides: everything here is written once per
// platform, in its own folder (core/posix/, core/win32/). A port starts by
// writing these for the new platform, and nothing outside its folder
// includes a header of the platform's own.
//
// Paths cross this boundary as byte strings: on Windows, UTF-8, which the
// platform's code converts; elsewhere, the bytes the file system holds.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/files/FileSystem.h"

namespace tamberlin {

// The disk: reads by position, outputs written beside their target and put
// in place when complete and on the device, folder listings. The programs pass it to the
// library; the library never reaches for it on its own.
FileSystem& RealFileSystem();

// The user's own folder for application data, where the camera-info file
// lives (core/CameraInfoLocation.h): absolute, and without a separator at
// its end.
std::string UserDataFolder();

// The user's own folder for photos (~/Pictures, the Pictures library on
// Windows), where photos are looked for first; empty when there is none.
std::string UserPicturesFolder();

// True when standard error is a terminal that a line can be rewritten on:
// a progress line is drawn only there.
bool StandardErrorIsTerminal();

// Makes every signal that would end the process (Ctrl+C, a terminal
// closing, a logout, a crash) remove the unfinished outputs of the disk
// before it ends the process as it would have, and makes a write over the
// file-size limit fail instead of ending the process. A signal already
// ignored or handled is left so. A kill cannot be caught: where outputs
// need a name until complete, the next run removes what it left. Programs
// call it once at start-up.
void RemoveUnfinishedOutputsOnSignals();

// The program's arguments after its name, as text a path can be made of:
// on Windows read from the command line in UTF-16 (main's own arguments
// there are in the code page, which cannot hold every name); elsewhere
// main's own.
std::vector<std::string> ProgramArguments(int argc, char** argv);

enum class StandardStream { Output, Error };

// Writes text whole to the standard output or error: lines end in '\n',
// names are in the library's own form. On a Windows console it is shown as
// the characters it holds, and a pipe or a file gets UTF-8 with the lines
// ended as Windows ends them (CR LF); elsewhere the bytes go as they are.
// False when it could not all be written.
bool WriteStandard(StandardStream stream, std::string_view text);
// Why the system's disk service gave no card (OpenCardThroughDiskService).
enum class DiskServiceFailure {
    NoService, // no such service here, or it could not be reached
    Refused,   // the user, or the system's rules, said no
    Failed,    // the service answered with another error
};

struct DiskServiceCard {
    std::unique_ptr<ByteSource> source; // read-only; nullptr when not given
    DiskServiceFailure failure = DiskServiceFailure::NoService;
    std::string reason; // the service's own words about a failure, when it gave some
};

// Where the disk service's password question is asked: by the desktop's
// own agent (the desktop program), or on the terminal the program was
// started from, through a text agent started for this process alone
// (tamberlin-cli; nowhere when standard input is not a terminal).
enum class PasswordPrompt { Desktop, Terminal };

// A card's device that the user may not open (whole disks belong to root
// and the disk group on Linux, to administrators on Windows) read the way
// desktop disk utilities read it: the system's disk service (udisks2 on
// Linux) is asked for a read-only handle, and asks for an administrator's
// password first where its rules say so. Nothing is ever written through
// the handle. Blocks until the service answers, which takes as long as the
// user takes over the password: never call it on a window's thread. Where
// a platform has no such service, it answers NoService at once.
DiskServiceCard OpenCardThroughDiskService(const std::string& device, PasswordPrompt prompt);

// Whether path names a whole disk or drive rather than a file: /dev/sdb on
// Linux, \\.\E: or \\.\PhysicalDrive2 on Windows. Only such a card is
// asked of the disk service.
bool IsCardDevice(const std::string& path);

} // namespace tamberlin
