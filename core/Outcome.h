// How an operation ended, as a value. Every operation ends with exactly one
// outcome; the user sees its text, which OutcomeText gives, exactly as the
// desktop program and the command line show it, capitals included: scripts
// read these words.
#pragma once

#include <string_view>

namespace tamberlin {

enum class Outcome {
    Created,             // the new file is in place: its name, then " created"
    OutputExists,        // the file to write is there already and stays as it was: its name, then " exists"
    CameraInfoExtracted, // the camera-info file now holds the good file's section
    FileNotFound,        // the input cannot be opened
    ZeroLengthFile,      // the input is shorter than four bytes
    CorruptFile,         // the directory points outside the file, the section runs past its end, or
                         // the restored file would be too large for the format's 32-bit offsets
    JpegNotFound,        // the file lists no JPEG preview
    CamfNotFound,        // the file lists no camera information
    ReadError,           // the disk failed while the input was read; nothing was written
    WriteError,          // the new file could not be written; what was there is unchanged
};

// The outcome's exact text. For Created and OutputExists it is what follows
// the output's name; SetStatus (core/JobRecord.h) puts the two together.
constexpr std::string_view OutcomeText(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Created:
        return " created";
    case Outcome::OutputExists:
        return " exists";
    case Outcome::CameraInfoExtracted:
        return "Camera info extracted";
    case Outcome::FileNotFound:
        return "File Not Found";
    case Outcome::ZeroLengthFile:
        return "Zero Length File";
    case Outcome::CorruptFile:
        return "Corrupt File";
    case Outcome::JpegNotFound:
        return "Jpeg Not Found";
    case Outcome::CamfNotFound:
        return "Camf Not Found";
    case Outcome::ReadError:
        return "Read Error";
    case Outcome::WriteError:
        return "Write Error";
    }
    return {};
}

} // namespace tamberlin
