// Copies the JPEG preview that an X3F file carries to a file of its own.
#pragma once

#include <string>

#include "core/FileSystem.h"
#include "core/JobRecord.h"
#include "core/OperationHooks.h"

namespace tamberlin {

// Writes the preview of x3fPath to jpegPath: the image data of the last
// directory entry whose section has the JPEG data format. Returns an empty
// text when the JPEG file was written, else the outcome text ("Jpeg Not
// Found", "File Not Found", "Zero Length File", "Corrupt File", "Read Error",
// "Write Error"); then nothing was written.
std::string ExtractPreview(const std::string& x3fPath, const std::string& jpegPath, FileSystem& fs);

// The Extract Jpeg command's operation: InputPath to OutputPath, one outcome
// in StatusText, which also becomes the result dialog's text.
void ExtractJpeg(JobRecord& job, OperationHooks& hooks, FileSystem& fs = RealFileSystem());

} // namespace tamberlin
