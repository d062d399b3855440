/*
 * Gives the Linux build's pointer to its documentation: its installed manual pages.
 */
#include "words/ProgramWords.h"

namespace tamberlin {

std::string InstalledDocumentation()
{
    return "With the program came its manual pages: man tamberlin, and man tamberlin-cli for the command line.";
}

} // namespace tamberlin
