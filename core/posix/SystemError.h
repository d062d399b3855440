// The system's errno as the library's reason for a failed read or write.
#pragma once

#include "core/files/IoFailure.h"

namespace tamberlin::posix {

IoFailure FailureOf(int error);

// Reports errno's failure (ReportIoFailure) and returns false, for the
// call that just failed: `return Failing();`. errno is left as it was.
bool Failing();

} // namespace tamberlin::posix
