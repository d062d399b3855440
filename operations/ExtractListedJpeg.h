// The batch window's extraction: one listed file, or every listed file whose
// JPEG file does not exist yet. The window and the command line share it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/files/FileAccess.h"
#include "core/files/FileSystem.h"
#include "core/files/IoFailure.h"
#include "core/Outcome.h"

namespace tamberlin {

// What the batch window's button shows for a JPEG file created.
inline constexpr std::string_view kListedJpegDone = "DONE";

// The batch window's own record, apart from the main window's JobRecord.
struct BatchRecord {
    std::string ListSourcePath; // the X3F file to work on; also the window's caption
    std::string ListJpegPath;   // the JPEG file to write for it
    std::string ListResult;     // outcome of the last extraction, or the closing summary
    int32_t JpegCount = 0;      // JPEG files created since the window was last closed
    IoFailure ListWhy;          // why the last extraction ended with a Read Error or a Write Error
};

// What the extraction touches of the batch window.
class BatchWindow {
public:
    virtual ~BatchWindow() = default;
    virtual void SetWindowCaption(const std::string& text) = 0;
    // The Extract File button's caption, which shows failures as they happen.
    virtual void SetButtonCaption(const std::string& text) = 0;
    // Told after each file Extract Directory extracted or failed on (not for
    // the ones it skipped), with its outcome, whose text the record holds,
    // and whose paths are the record's for the call. Told in list order, a
    // batch of files at a time, once their JPEG files are on the disk.
    virtual void Extracted(const BatchRecord&, Outcome) {}
};

// The files that the window's file list shows, read again at every step as
// the list itself would be.
class FileListing {
public:
    virtual ~FileListing() = default;
    virtual std::string Directory() const = 0;
    virtual size_t Count() const = 0;
    virtual std::string Name(size_t index) const = 0;
};

// A listing made once, of names in one folder: what the command line hands
// the batch after reading the folder.
class NameListing final : public FileListing {
public:
    NameListing(std::string directory, std::vector<std::string> names)
        : directory_(std::move(directory)), names_(std::move(names))
    {
    }
    std::string Directory() const override { return directory_; }
    size_t Count() const override { return names_.size(); }
    std::string Name(size_t index) const override { return names_.at(index); }

private:
    std::string directory_;
    std::vector<std::string> names_;
};

// Extracts ListSourcePath's preview to ListJpegPath, which a JPEG file
// already there in another letter case names afterwards; that file is kept
// (OutputExists, its name then followed by " exists") or replaced, as
// existing says. A JPEG file written counts and leaves "DONE"; no preview
// leaves "Jpeg Not Found"; any failure leaves its text in ListResult and on
// the button at once. Returns the outcome.
Outcome ExtractListedJpeg(BatchRecord& record, BatchWindow& window, FileSystem& fs, Existing existing = Existing::Keep);

// Extract Directory, up to closing the window: every listed name whose JPEG
// file does not exist yet is extracted; the others are skipped without a word.
// A JPEG file whose name differs from the one to write only in letter case
// counts as existing, when it was there before the extraction began. The
// JPEG files are committed a batch at a time, so that the wait for the disk
// is shared; the record and the window hear of each file (ExtractListedJpeg's
// way, then Extracted) once its batch is on the disk. The JPEG files go into
// outFolder, under the same names, when it is given (a card that cannot be
// written), and are looked for there; else beside their X3F files.
void ExtractDirectory(BatchRecord& record, BatchWindow& window, const FileListing& listing, FileSystem& fs,
                      const std::string& outFolder = {});

// The summary the window leaves when it closes.
std::string BatchSummary(int32_t jpegCount);

} // namespace tamberlin
