#include "core/posix/SystemError.h"

#include <cerrno>
#include <cstring>

namespace tamberlin::posix {

IoFailure FailureOf(int error)
{
    switch (error) {
    case EROFS:
        return {IoProblem::ReadOnly, {}};
    case EACCES:
    case EPERM:
        return {IoProblem::NoPermission, {}};
    case ENOSPC:
#if defined(EDQUOT)
    case EDQUOT:
#endif
        return {IoProblem::DiskFull, {}};
    case EFBIG:
        return {IoProblem::FileTooLarge, {}};
    case EIO:
    case ENXIO:
    case ENODEV:
        return {IoProblem::DeviceFailed, {}};
    case ENOENT:
    case ENOTDIR:
        return {IoProblem::FolderMissing, {}};
    default:
        break;
    }
    char buffer[256] = {};
    // The GNU strerror_r returns its text, which may not be in buffer; the
    // XSI one fills buffer.
#if defined(__GLIBC__) && defined(_GNU_SOURCE)
    const char* text = ::strerror_r(error, buffer, sizeof buffer);
#else
    const char* text = ::strerror_r(error, buffer, sizeof buffer) == 0 ? buffer : "";
#endif
    return {IoProblem::Other, text != nullptr ? text : ""};
}

bool Failing()
{
    const int error = errno;
    ReportIoFailure(FailureOf(error));
    errno = error;
    return false;
}

} // namespace tamberlin::posix
