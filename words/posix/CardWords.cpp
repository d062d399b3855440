// On Linux a card's device belongs to root and the disk group; the system's
// disk service, sudo, or an image made first reads it.
#include "words/CardWords.h"

namespace tamberlin {

std::string CardDeviceExamples() { return "/dev/sdX, /dev/mmcblk0"; }

std::string CardDeviceHelp()
{
    return "A device you may not read (they belong to root and the disk group) is asked\n"
           "of the system's disk service, udisks2, which may ask for a password on the\n"
           "terminal; the photos then belong to you. Where it says no, or there is none,\n"
           "the fall-backs:\n"
           "  sudo tamberlin-cli rescue /dev/sdX photos/   (the photos then belong to root)\n"
           "or, for a card that is failing, an image made first and rescued as yourself\n"
           "(Debian package gddrescue):\n"
           "  sudo ddrescue -d -n /dev/sdX card.img card.map\n"
           "  sudo chown $USER card.img\n"
           "  tamberlin-cli rescue card.img photos/";
}

std::string CardNotAllowedAdvice()
{
    return "A card reader's device can be read only by root and the disk group:\n"
           "  run the rescue with sudo, or first make an image of the card with ddrescue and rescue\n"
           "  from the image (see tamberlin-cli rescue --help).";
}

std::string HowToReadAsAdministrator(const std::string& card, const std::string& folder)
{
    return "run \"sudo tamberlin-cli rescue " + card + " " + folder + "\"";
}

} // namespace tamberlin
