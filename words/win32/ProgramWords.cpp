/*
 * Gives the Windows build's pointer to its documentation: README.txt beside tamberlin.exe, and
 * --help.
 */
#include "words/ProgramWords.h"

namespace tamberlin {

std::string InstalledDocumentation()
{
    return "With the program came README.txt, in its folder beside tamberlin.exe; tamberlin-cli --help tells the "
           "command line.";
}

} // namespace tamberlin
