#include "operations/ExtractListedJpeg.h"

#include "core/Paths.h"
#include "operations/ExtractJpeg.h"
#include "operations/OutputPaths.h"

namespace tamberlin {

Outcome ExtractListedJpeg(BatchRecord& record, BatchWindow& window, FileSystem& fs)
{
    const Outcome outcome = ExtractPreview(record.ListSourcePath, record.ListJpegPath, fs);
    if (outcome == Outcome::Created) {
        ++record.JpegCount;
        record.ListResult = kListedJpegDone;
    } else {
        record.ListResult = OutcomeText(outcome);
        if (outcome != Outcome::JpegNotFound) {
            window.SetButtonCaption(record.ListResult);
        }
    }
    return outcome;
}

void ExtractDirectory(BatchRecord& record, BatchWindow& window, const FileListing& listing, FileSystem& fs)
{
    for (size_t index = 0; index < listing.Count(); ++index) {
        // Names are taken whole, however long; the separator is added
        // whatever the folder's text ends with.
        record.ListSourcePath = JoinPath(listing.Directory(), listing.Name(index));
        record.ListJpegPath = JpegPathFor(record.ListSourcePath);
        window.SetWindowCaption(record.ListSourcePath);
        if (fs.FileExists(record.ListJpegPath)) {
            continue;
        }
        const Outcome outcome = ExtractListedJpeg(record, window, fs);
        window.Extracted(record, outcome);
    }
}

std::string BatchSummary(int32_t jpegCount) { return std::to_string(jpegCount) + " Jpeg files created"; }

} // namespace tamberlin
