// The batch extraction: one listed file, or every listed file whose JPEG
// file does not exist yet. The batch window and the command line share it;
// it tells what happens as events with outcomes, which each of them puts in
// its own words.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/files/FileAccess.h"
#include "core/files/FileSystem.h"
#include "core/files/IoFailure.h"
#include "core/Outcome.h"

namespace tamberlin {

// The batch's own record, apart from the main window's JobRecord.
struct BatchRecord {
    std::string ListSourcePath; // the X3F file to work on
    std::string ListJpegPath;   // the JPEG file to write for it
    int32_t JpegCount = 0;      // JPEG files created since the count was last set to 0
    IoFailure ListWhy;          // why the last extraction ended with a Read Error or a Write Error
};

// What Extract Directory tells as it goes; either may be left empty.
struct BatchEvents {
    // The file at source is taken up, before its JPEG file is looked for:
    // told for every listed file, those skipped too.
    std::function<void(const std::string& source)> started;
    // A file extracted or failed on (not one skipped) ended with outcome;
    // the record's paths and reason are the file's for the call. Told in
    // list order, a batch of files at a time, once their JPEG files are on
    // the disk.
    std::function<void(const BatchRecord& record, Outcome outcome)> ended;
};

// The files that the window's file list shows in directory, read again at
// every step as the list itself would be: how many there are now (fewer
// ends the batch there), and the name at an index.
struct FileListing {
    std::string directory;
    std::function<size_t()> count;
    std::function<std::string(size_t index)> name;
};

// A listing made once, of names in one folder: what the command line hands
// the batch after reading the folder.
FileListing NameListing(std::string directory, std::vector<std::string> names);

// Extracts ListSourcePath's preview to ListJpegPath, which a JPEG file
// already there in another letter case names afterwards; that file is kept
// (OutputExists) or replaced, as existing says. A JPEG file written counts;
// a Read Error or a Write Error leaves its reason in ListWhy. Returns the
// outcome.
Outcome ExtractListedJpeg(BatchRecord& record, FileSystem& fs, Existing existing = Existing::Keep);

// Where Extract Directory stopped because the folder its JPEG files go into
// takes no new file at all (a card whose lock switch is on, a folder of
// someone else's): the listed name at index, whose JPEG file could not be
// written there, for why. That file is told to nobody: a front-end says it,
// or asks for another folder and goes on from it.
struct BatchRefusal {
    size_t index = 0;
    std::string source;
    std::string jpeg;
    IoFailure why;
};

// Extract Directory: every listed name from first on whose JPEG file does
// not exist yet is extracted; the others are skipped without a word.
// A JPEG file whose name differs from the one to write only in letter case
// counts as existing, when it was there before the extraction began. The
// JPEG files are committed a batch at a time, so that the wait for the disk
// is shared; the record (ExtractListedJpeg's way) and events.ended
// hear of each file once its batch is on the disk. The JPEG files go into
// outFolder, under the same names, when it is given (a card that cannot be
// written), and are looked for there; else beside their X3F files. The
// first file whose JPEG file the folder refuses ends the batch, after the
// files before it are told: the refusal is returned.
std::optional<BatchRefusal> ExtractDirectory(BatchRecord& record, const BatchEvents& events, const FileListing& listing,
                                             FileSystem& fs, const std::string& outFolder = {}, size_t first = 0);

} // namespace tamberlin
