#include <unistd.h>

#include "core/Platform.h"

namespace tamberlin {

bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

} // namespace tamberlin
