#include "operations/ExtractListedJpeg.h"

#include "core/JobRecord.h"
#include "core/Paths.h"
#include "operations/ExtractJpeg.h"
#include "operations/OutputPaths.h"

namespace tamberlin {

void ExtractListedJpeg(BatchRecord& record, BatchWindow& window, FileSystem& fs)
{
    const std::string failure = ExtractPreview(record.ListSourcePath, record.ListJpegPath, fs);
    if (failure.empty()) {
        ++record.JpegCount;
        record.ListResult = kListedJpegDone;
    } else if (failure == Outcome::JpegNotFound) {
        record.ListResult = failure;
    } else {
        record.ListResult = failure;
        window.SetButtonCaption(record.ListResult);
    }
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
        ExtractListedJpeg(record, window, fs);
        window.Extracted(record);
    }
}

std::string BatchSummary(int32_t jpegCount) { return std::to_string(jpegCount) + " Jpeg files created"; }

} // namespace tamberlin
