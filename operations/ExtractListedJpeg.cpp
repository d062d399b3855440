#include "operations/ExtractListedJpeg.h"

#include <set>
#include <string_view>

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

namespace {

std::string Lowered(std::string_view name)
{
    std::string lower(name);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lower;
}

// The names of the folder's files as they were before any was written, in
// lower case: a JPEG file the user or another program wrote as "e.jpg" is
// the preview of "e.x3f" as much as "e.JPG" would be.
std::set<std::string> ExistingNamesIgnoringCase(FileSystem& fs, const std::string& folder)
{
    std::set<std::string> names;
    for (const FolderEntry& entry : fs.ListFolder(folder).entries) {
        if (entry.Target != EntryKind::Folder) {
            names.insert(Lowered(entry.Name));
        }
    }
    return names;
}

} // namespace

void ExtractDirectory(BatchRecord& record, BatchWindow& window, const FileListing& listing, FileSystem& fs)
{
    const std::set<std::string> existing = ExistingNamesIgnoringCase(fs, listing.Directory());
    for (size_t index = 0; index < listing.Count(); ++index) {
        // Names are taken whole, however long; the separator is added
        // whatever the folder's text ends with.
        record.ListSourcePath = JoinPath(listing.Directory(), listing.Name(index));
        record.ListJpegPath = JpegPathFor(record.ListSourcePath);
        window.SetWindowCaption(record.ListSourcePath);
        if (fs.FileExists(record.ListJpegPath) ||
            existing.count(Lowered(LastPathComponent(record.ListJpegPath))) != 0) {
            continue;
        }
        const Outcome outcome = ExtractListedJpeg(record, window, fs);
        window.Extracted(record, outcome);
    }
}

std::string BatchSummary(int32_t jpegCount) { return std::to_string(jpegCount) + " Jpeg files created"; }

} // namespace tamberlin
