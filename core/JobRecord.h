// The record that a command fills with paths and an operation answers with
// one outcome text.
#pragma once

#include <string>

#include "core/Outcome.h"

namespace tamberlin {

// Text of any length: a path is never cut, nor the " created" text.
struct JobRecord {
    std::string InputPath;  // the X3F file the command works on
    std::string OutputPath; // the file the operation writes
    std::string StatusText; // outcome text of the last operation
    std::string OutputName; // last component of OutputPath, for the " created" text
    std::string CamfPath;   // the camera-info file that restore reads
};

// Replaces StatusText with the outcome's text. Created has no text of its
// own: it is ReportCreated's.
void SetStatus(JobRecord& job, Outcome outcome);

// OutputName becomes the last component of OutputPath; StatusText becomes
// OutputName followed by " created".
void ReportCreated(JobRecord& job);

} // namespace tamberlin
