// Copies the JPEG preview that an X3F file carries to a file of its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/files/FileAccess.h"
#include "core/files/FileSystem.h"
#include "core/files/InputFile.h"
#include "core/files/IoFailure.h"
#include "core/job/JobRecord.h"
#include "core/job/OperationHooks.h"
#include "core/Outcome.h"

namespace tamberlin {

struct PreviewResult {
    Outcome outcome = Outcome::FileNotFound;
    IoFailure why;        // for a ReadError or a WriteError
    std::string jpegPath; // where the preview went, or the file that was there (OutputExists)
};

// Writes the preview of x3fPath to jpegPath: the image data of the largest
// directory entry whose section has the JPEG data format. A file already at
// jpegPath, its name in any letter case, is kept (OutputExists, nothing
// read) or replaced, as existing says. Returns Created when the JPEG file
// was written, else the failure (JpegNotFound, FileNotFound, ZeroLengthFile,
// CorruptFile, ReadError, WriteError); then nothing was written.
PreviewResult ExtractPreview(const std::string& x3fPath, const std::string& jpegPath, FileSystem& fs,
                             Existing existing);

// Where a file's preview lies: the image data of the largest directory
// entry whose section has the JPEG data format. Every reader of previews
// (extraction, the windows, the thumbnails) finds it here, so that they
// never disagree about which it is.
struct PreviewPlace {
    std::optional<Outcome> status; // the walk's failure (FileNotFound, ZeroLengthFile, CorruptFile, ReadError)
    bool found = false;            // an entry passed, though its data may be empty
    uint64_t from = 0;             // the image data's first byte
    uint64_t length = 0;           // may run past the end of the file, which then gives what it holds
};

// Opens x3fPath into input and finds its preview; input stays open for the
// caller to read it.
PreviewPlace FindPreview(InputFile& input, const std::string& x3fPath);

// The preview written to output, opened for jpegPath on fs, up to the
// commit: Created when it waits to be committed (so that a batch can wait
// for the disk once for many files); else the failure, with why for a
// ReadError or WriteError, and output was dropped.
Outcome WritePreview(const std::string& x3fPath, const std::string& jpegPath, FileSystem& fs, OutputFile& output,
                     IoFailure& why);

// The preview of a file, read to be shown: the largest JPEG section of an
// X3F file, or the whole of a JPEG file (a rescue's preview written alone).
struct PreviewBytes {
    Outcome outcome = Outcome::FileNotFound; // Created when bytes holds the preview
    std::vector<uint8_t> bytes;
};

// A preview larger than this is not read: no camera writes one near it, and
// a hostile directory must not make a window read gigabytes.
inline constexpr uint64_t kLargestShownPreview = 32u << 20;

// Reads path's preview into memory: JpegNotFound when there is none, or it
// is larger than kLargestShownPreview; else the failures of ExtractPreview.
PreviewBytes ReadPreview(const std::string& path, FileSystem& fs);

// The Extract Jpeg command's operation: InputPath to OutputPath (which
// becomes the name of a file already there in another letter case), one
// outcome in StatusText, which also becomes the result dialog's text.
Outcome ExtractJpeg(JobRecord& job, OperationHooks& hooks, FileSystem& fs, Existing existing = Existing::Keep);

} // namespace tamberlin
