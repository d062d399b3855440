// Each platform's words about the program itself: where its documentation
// was installed. Written once per platform (posix/, win32/), chosen by
// CMake: they are texts, and call nothing.
#pragma once

#include <string>

namespace tamberlin {

// Where the documentation that came with the program is, as a sentence.
std::string InstalledDocumentation();

} // namespace tamberlin
