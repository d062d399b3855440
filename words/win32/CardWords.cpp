// On Windows a card's drive is read by its letter, and only by an
// administrator.
#include "words/CardWords.h"

namespace tamberlin {

// The doubled backslashes in the literal give the device path \\.\E:, which opens drive E: by its
// letter.
std::string CardDeviceExamples() { return "\\\\.\\E: for the card in drive E:"; }

std::string CardDeviceHelp()
{
    // %USERPROFILE% is left for the Command Prompt to expand when the user types the line; this
    // text substitutes nothing itself.
    return "A card's drive is read by its letter, as \\\\.\\E:, and only by an administrator:\n"
           "open the Start menu, type cmd, choose \"Run as administrator\", and in that\n"
           "Command Prompt:\n"
           "  tamberlin-cli rescue \\\\.\\E: %USERPROFILE%\\Pictures\\Rescued\n"
           "A card that is failing: read it once into an image with a disk imaging tool,\n"
           "and rescue from the image: tamberlin-cli rescue card.img Rescued";
}

// A shorter form of the help above: it names the two ways out and sends the user to the rescue
// command's --help for the steps.
std::string CardNotAllowedAdvice()
{
    return "A card's drive can be read only by an administrator:\n"
           "  run the rescue in a Command Prompt opened with \"Run as administrator\", or first make\n"
           "  an image of the card and rescue from the image (see tamberlin-cli rescue --help).";
}

// Both the card and the folder are ignored, because the advice names no command to run them with.
std::string HowToReadAsAdministrator(const std::string&, const std::string&)
{
    return "run Tamberlin as administrator";
}

} // namespace tamberlin
