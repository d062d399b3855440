// The record that a command fills with paths and an operation answers with
// one outcome text, and the fixed texts themselves.
#pragma once

#include <string>
#include <string_view>

namespace tamberlin {

// Text of any length: a path is never cut, nor the " created" text.
struct JobRecord {
    std::string InputPath;  // the X3F file the command works on
    std::string OutputPath; // the file the operation writes
    std::string StatusText; // outcome text of the last operation
    std::string OutputName; // last component of OutputPath, for the " created" text
    std::string CamfPath;   // the camera-info file that restore reads
};

// Every operation ends with exactly one of these, or with a file name
// followed by " created". The texts are the user's, capitals included.
namespace Outcome {
inline constexpr std::string_view FileNotFound = "File Not Found";
inline constexpr std::string_view ZeroLengthFile = "Zero Length File";
inline constexpr std::string_view CorruptFile = "Corrupt File";
inline constexpr std::string_view JpegNotFound = "Jpeg Not Found";
inline constexpr std::string_view CamfNotFound = "Camf Not Found";
inline constexpr std::string_view CameraInfoExtracted = "Camera info extracted";
inline constexpr std::string_view ReadError = "Read Error";
inline constexpr std::string_view WriteError = "Write Error";
inline constexpr std::string_view CreatedSuffix = " created";
} // namespace Outcome

// Replaces StatusText with a fixed message.
void SetStatus(JobRecord& job, std::string_view message);

// OutputName becomes the last component of OutputPath; StatusText becomes
// OutputName followed by " created".
void ReportCreated(JobRecord& job);

} // namespace tamberlin
