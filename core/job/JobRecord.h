// The record that a command fills with paths and an operation answers with
// one outcome text.
#pragma once

#include <string>

#include "core/files/IoFailure.h"
#include "core/Outcome.h"

namespace tamberlin {

// Text of any length: a path is never cut, nor the " created" text.
struct JobRecord {
    std::string InputPath;  // the X3F file the command works on
    std::string OutputPath; // the file the operation writes
    std::string StatusText; // outcome text of the last operation
    std::string OutputName; // last component of OutputPath, for the " created" text
    std::string CamfPath;   // the camera-info file that restore reads
    IoFailure Why;          // why the last operation ended with a Read Error or a Write Error
};

// Replaces StatusText with the outcome's text; for Created and
// OutputExists, OutputName followed by it. Why is kept for a Read Error or a
// Write Error and emptied otherwise.
void SetStatus(JobRecord& job, Outcome outcome, IoFailure why = {});

// OutputName becomes the last component of OutputPath; StatusText becomes
// OutputName followed by " created".
void ReportCreated(JobRecord& job);

} // namespace tamberlin
