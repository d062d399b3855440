// Why the disk said no: the reason behind a "Write Error" or a "Read Error",
// as a value that the front-ends put in words (words/IoWords.h). The
// file-system interfaces answer true or false, as the system's calls do;
// like the system's errno, the reason of the last call that failed is kept
// per thread, set by the file system where the call failed and read by
// whoever saw it fail.
#pragma once

#include <string>

namespace tamberlin {

enum class IoProblem {
    None,
    ReadOnly,          // a write-protected card (its lock switch), or a read-only mount
    NoPermission,      // the user may not write (or read) there
    DiskFull,          // no room left, or the user's quota is used up
    FileTooLarge,      // more than the disk's file system, or this process, may hold in one file
    DeviceFailed,      // the disk or card reported an error, or went away
    FolderMissing,     // the folder is not there (any more)
    WouldReplaceInput, // writing would have replaced the file being read
    InputChanged,      // the file changed while it was read
    NoFreeName,        // every name the output could take was taken
    Other,             // the system's own words tell
};

struct IoFailure {
    IoProblem problem = IoProblem::None;
    std::string systemWords; // for Other: the system's own message

    bool Known() const { return problem != IoProblem::None; }
    friend bool operator==(const IoFailure&, const IoFailure&) = default;
};

// The file systems call this where a call fails, before anything else can
// change the system's error.
void ReportIoFailure(IoFailure failure);
// The last failure reported on this thread; None when none was since
// ClearIoFailure.
IoFailure LastIoFailure();
void ClearIoFailure();

} // namespace tamberlin
