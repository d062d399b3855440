// Why the disk said no, in words a photographer can act on: the reason
// behind a "Write Error" or a "Read Error".
#pragma once

#include <string>

#include "core/files/FolderListing.h"
#include "core/files/IoFailure.h"
#include "core/job/JobRecord.h"

namespace tamberlin {

// The reason in plain words, beginning in lower case so that it can follow
// a colon ("Write Error: the disk is read-only"); never empty.
std::string ExplainIoFailure(const IoFailure& failure);

// The same as a sentence of its own, for a dialog's second line.
std::string ExplainIoFailureSentence(const IoFailure& failure);

// A reason as a sentence of its own: its first letter capitalised and a
// full stop at its end.
std::string AsSentence(std::string reason);

// Why an input that is there could not be opened, beginning in lower case
// ("it is a folder"); empty when nothing is there.
std::string ExplainUnopened(Unopened why);

// What a dialog shows of the outcome: StatusText, and after a Read Error or
// a Write Error a second line that says why.
std::string StatusWithReason(const JobRecord& job);

} // namespace tamberlin
