// Each platform's words about cards' devices: how one is named, and what
// to do to read one that the user may not open. Written once per platform
// (posix/, win32/), chosen by CMake: they are texts, and call nothing.
#pragma once

#include <string>

namespace tamberlin {

// Examples of a device's name, for "rescue --help" ("/dev/sdX,
// /dev/mmcblk0" on Linux); the end of "rescue --help", how to read a device
// and a failing card; and what to do when a device may not be read, after
// "you may not read it. ".
std::string CardDeviceExamples();
std::string CardDeviceHelp();
std::string CardNotAllowedAdvice();

// What the user does on this platform to read a card they may not open,
// rescuing it into folder: the words that follow "To rescue it, ".
std::string HowToReadAsAdministrator(const std::string& card, const std::string& folder);

} // namespace tamberlin
