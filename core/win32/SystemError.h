// The system's last error as the library's reason for a failed read or
// write. Internal to core/win32/.
#pragma once

#include "core/files/IoFailure.h"
#include "core/win32/Windows.h"

namespace tamberlin::win32 {

IoFailure FailureOf(DWORD error);

// Reports GetLastError's failure (ReportIoFailure) and returns false, for
// the call that just failed: `return Failing();`. The last error is left as
// it was.
bool Failing();

} // namespace tamberlin::win32
