#include "operations/ExtractListedJpeg.h"

#include <algorithm>
#include <memory>
#include <set>

#include "core/files/FileAccess.h"
#include "core/files/FolderListing.h"
#include "core/files/Paths.h"
#include "operations/ExtractJpeg.h"
#include "operations/OutputPaths.h"

namespace tamberlin {

namespace {

// What a final outcome leaves in the record.
void Record(BatchRecord& record, Outcome outcome, const IoFailure& why = {})
{
    record.ListWhy = outcome == Outcome::ReadError || outcome == Outcome::WriteError ? why : IoFailure{};
    if (outcome == Outcome::Created) {
        ++record.JpegCount;
    }
}

} // namespace

Outcome ExtractListedJpeg(BatchRecord& record, FileSystem& fs, Existing existing)
{
    const PreviewResult result = ExtractPreview(record.ListSourcePath, record.ListJpegPath, fs, existing);
    record.ListJpegPath = result.jpegPath;
    Record(record, result.outcome, result.why);
    return result.outcome;
}

namespace {

// Previews written and waiting to be committed together: syncing each small
// file alone costs a wait for the device each time (a few milliseconds, more
// than the whole extraction), so the batch waits once for many, and reports
// them, in order, only once they are on the disk. Bounded so that a large
// folder still shows progress and the open files stay few.
constexpr size_t kBatchFiles = 64;
constexpr uint64_t kBatchBytes = uint64_t{256} << 20;

class PendingPreviews {
public:
    PendingPreviews(BatchRecord& record, const BatchEvents& events) : record_(record), events_(events) {}

    // A file extracted, or failed; written is its output when it waits to be
    // committed. Reports the batch once it is full.
    void Add(const std::string& source, const std::string& jpeg, Outcome outcome, const IoFailure& why,
             std::unique_ptr<OutputFile> written)
    {
        if (written) {
            bytes_ += written->Size();
            outputs_.push_back(written.get());
        }
        files_.push_back({source, jpeg, outcome, why, std::move(written)});
        if (outputs_.size() >= kBatchFiles || bytes_ >= kBatchBytes) {
            Report();
        }
    }

    // Whether a JPEG file waits to be put at jpeg.
    bool Writes(const std::string& jpeg) const
    {
        return std::any_of(files_.begin(), files_.end(),
                           [&](const File& file) { return file.output != nullptr && file.jpeg == jpeg; });
    }

    // Commits the waiting outputs together, then tells the record and the
    // events about every file, in order.
    void Report()
    {
        const std::vector<bool> committed = OutputFile::CommitTogether(outputs_);
        size_t next = 0;
        for (File& file : files_) {
            if (file.output != nullptr) {
                file.outcome = committed[next++] ? Outcome::Created : Outcome::WriteError;
                file.why = file.output->Failure();
            }
            record_.ListSourcePath = file.source;
            record_.ListJpegPath = file.jpeg;
            Record(record_, file.outcome, file.why);
            if (events_.ended) {
                events_.ended(record_, file.outcome);
            }
        }
        files_.clear();
        outputs_.clear();
        bytes_ = 0;
    }

private:
    struct File {
        std::string source;
        std::string jpeg;
        Outcome outcome;
        IoFailure why;
        std::unique_ptr<OutputFile> output;
    };
    BatchRecord& record_;
    const BatchEvents& events_;
    std::vector<File> files_;
    std::vector<OutputFile*> outputs_;
    uint64_t bytes_ = 0;
};

} // namespace

FileListing NameListing(std::string directory, std::vector<std::string> names)
{
    auto held = std::make_shared<const std::vector<std::string>>(std::move(names));
    return {std::move(directory), [held] { return held->size(); }, [held](size_t index) { return held->at(index); }};
}

std::optional<BatchRefusal> ExtractDirectory(BatchRecord& record, const BatchEvents& events, const FileListing& listing,
                                             FileSystem& fs, const std::string& outFolder, size_t first)
{
    // The names as they were before any was written.
    const std::set<std::string> existing = FileNamesIgnoringCase(fs, outFolder.empty() ? listing.directory : outFolder);
    PendingPreviews pending(record, events);
    std::string source;
    std::string jpeg;
    std::optional<BatchRefusal> refusal;
    for (size_t index = first; index < listing.count(); ++index) {
        // Names are taken whole, however long; the separator is added
        // whatever the folder's text ends with.
        source = JoinPath(listing.directory, listing.name(index));
        jpeg = JpegPathFor(source);
        if (!outFolder.empty()) {
            jpeg = JoinPath(outFolder, LastPathComponent(jpeg));
        }
        if (events.started) {
            events.started(source);
        }
        // Two names can give one JPEG file (A.X3F and A.x3f): the second
        // finds the first's in place, as it would without the batch.
        if (pending.Writes(jpeg)) {
            pending.Report();
        }
        if (fs.FileExists(jpeg) || existing.count(LowerCaseName(LastPathComponent(jpeg))) != 0) {
            continue;
        }
        auto output = std::make_unique<OutputFile>(fs);
        IoFailure why;
        const Outcome outcome = WritePreview(source, jpeg, fs, *output, why);
        // Every file after it would fail the same way.
        if (outcome == Outcome::WriteError && RefusesEveryFile(why)) {
            refusal = BatchRefusal{index, source, jpeg, why};
            break;
        }
        pending.Add(source, jpeg, outcome, why, outcome == Outcome::Created ? std::move(output) : nullptr);
    }
    pending.Report();
    // Extract File afterwards works on the last name visited.
    if (!source.empty()) {
        record.ListSourcePath = source;
        record.ListJpegPath = jpeg;
    }
    return refusal;
}

} // namespace tamberlin
