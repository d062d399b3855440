// Copies the JPEG preview that an X3F file carries to a file of its own.
#pragma once

#include <string>

#include "core/FileAccess.h"
#include "core/FileSystem.h"
#include "core/JobRecord.h"
#include "core/OperationHooks.h"
#include "core/Outcome.h"

namespace tamberlin {

// Writes the preview of x3fPath to jpegPath: the image data of the last
// directory entry whose section has the JPEG data format. Returns Created
// when the JPEG file was written, else the failure (JpegNotFound,
// FileNotFound, ZeroLengthFile, CorruptFile, ReadError, WriteError); then
// nothing was written.
Outcome ExtractPreview(const std::string& x3fPath, const std::string& jpegPath, FileSystem& fs);

// ExtractPreview up to the commit: Created when the preview is written to
// output, opened for jpegPath on fs, and waits to be committed (so that a
// batch can wait for the disk once for many files); else the failure, and
// output was dropped.
Outcome WritePreview(const std::string& x3fPath, const std::string& jpegPath, FileSystem& fs, OutputFile& output);

// The Extract Jpeg command's operation: InputPath to OutputPath, one outcome
// in StatusText, which also becomes the result dialog's text.
Outcome ExtractJpeg(JobRecord& job, OperationHooks& hooks, FileSystem& fs);

} // namespace tamberlin
