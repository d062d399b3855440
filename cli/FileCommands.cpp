#include "cli/FileCommands.h"

#include <memory>
#include <optional>

#include "cli/Printing.h"
#include "cli/ProgressLine.h"
#include "core/files/FolderListing.h"
#include "core/files/Paths.h"
#include "core/job/JobRecord.h"
#include "core/job/OperationHooks.h"
#include "core/Outcome.h"
#include "core/Platform.h"
#include "operations/AcquireCamf.h"
#include "operations/ExtractJpeg.h"
#include "operations/ExtractListedJpeg.h"
#include "operations/OutputPaths.h"
#include "operations/RestoreX3F.h"
#include "words/BatchWords.h"
#include "words/CameraInfoWords.h"
#include "words/IoWords.h"
#include "words/RescueWords.h"

namespace tamberlin::cli {

namespace {

// Whether --output-dir is the way out of a Write Error for why: the folder
// output was to go into takes no new file at all, not only this one.
bool ElsewhereHelps(const IoFailure& why, const std::string& output, FileSystem& fs)
{
    if (!RefusesEveryFile(why)) {
        return false;
    }
    const std::optional<IoFailure> folder = WhyCannotWriteIn(fs, std::string(SplitPath(output).folder));
    return folder && RefusesEveryFile(*folder);
}

// The reason behind an outcome, on standard error after the input's line:
// "tamberlin-cli: /card/a.JPG could not be written: the disk is
// write-protected". A command that takes --output-dir (redirects) suggests
// it where the folder is what refuses.
void PrintWhy(Outcome outcome, const IoFailure& why, const std::string& input, const std::string& output,
              FileSystem& fs, bool redirects)
{
    if (outcome == Outcome::ReadError) {
        PrintError("tamberlin-cli: " + ShownPath(input) + " could not be read: " + ExplainIoFailure(why) + "\n");
    } else if (outcome == Outcome::WriteError) {
        PrintError("tamberlin-cli: " + ShownPath(output) + " could not be written: " + ExplainIoFailure(why) +
                   (redirects && ElsewhereHelps(why, output, fs) ? " (--output-dir DIR writes elsewhere)" : "") + "\n");
    } else if (outcome == Outcome::FileNotFound) {
        if (const std::string because = ExplainUnopened(WhyUnopened(fs, input)); !because.empty()) {
            PrintError("tamberlin-cli: " + ShownPath(input) + " cannot be opened: " + because + "\n");
        }
    }
}

// What an operation on one input ends with: its outcome, and what it has to
// say on standard error after the input's line, if anything.
struct Told {
    Outcome outcome = Outcome::FileNotFound;
    std::string after;
};

// Runs an operation on each input and prints its outcome line, then the
// reason behind it on standard error. Succeeded means every input ended
// with its file created.
template <typename Operation> int EachInput(const std::vector<std::string>& inputs, FileSystem& fs, Operation operation)
{
    int status = kAllSucceeded;
    for (const std::string& input : inputs) {
        JobRecord job;
        job.InputPath = input;
        const Told told = operation(job);
        // The new file's name is a path's part too, shown the same way.
        const bool named = told.outcome == Outcome::Created || told.outcome == Outcome::OutputExists;
        PrintOutcome(input, named ? ShownPath(job.OutputName) + std::string(OutcomeText(told.outcome))
                                  : std::string(OutcomeText(told.outcome)));
        PrintWhy(told.outcome, job.Why, input, job.OutputPath, fs, true);
        PrintError(told.after);
        if (told.outcome != Outcome::Created) {
            status = kSomeFailed;
        }
    }
    return status;
}

// What to run to get the camera information a restore needs.
std::string AcquireAdvice(const CameraInfoProblem& problem)
{
    return "Run \"tamberlin-cli acquire GOOD.X3F\" on a known good file from " + CameraToAcquireFrom(problem) +
           ", then retry.\n";
}

// A restore's phases on the progress line: how much of the file is read or
// written, how fast, and how long is left.
class RestoreProgress final : public QuietHooks {
public:
    RestoreProgress(const std::string& input, FileSystem& fs) : line_(StandardErrorIsTerminal()), input_(input)
    {
        if (line_.Shown()) {
            const std::unique_ptr<ByteSource> source = fs.OpenRead(input);
            size_ = source != nullptr ? source->Size() : 0;
        }
    }
    void HideProgressPanel() override { line_.Clear(); }
    void SetProgressCaption(Phase phase) override
    {
        phase_ = phase;
        line_.Restart();
    }
    void SetProgress(int percent) override
    {
        if (size_ != 0 && line_.Due(percent >= 100)) {
            const uint64_t done = size_ / 100 * static_cast<uint64_t>(percent);
            line_.Show(ShownPath(input_) + (phase_ == Phase::Scanning ? ": scanning " : ": writing ") +
                       ShortSize(done) + " of " + ShortSize(size_) + line_.Pace(done, size_));
        }
    }

private:
    ProgressLine line_;
    std::string input_;
    uint64_t size_ = 0;
    Phase phase_ = Phase::Scanning;
};

} // namespace

std::string Destination::For(const std::string& derived) const
{
    return folder.empty() ? derived : JoinPath(TrimTrailingSeparators(folder), LastPathComponent(derived));
}

int AcquireCommand(const std::string& input, const std::string& camfFile, FileSystem& fs)
{
    JobRecord job;
    job.InputPath = input;
    job.OutputPath = camfFile;
    // The program's own place is made when first needed, and keeps each
    // camera's information apart; a file the user names elsewhere goes only
    // where a folder already is, so that a typo in --camf cannot make a
    // chain of folders.
    const GoodPhotoStore store = GoodPhotoStore::ForFile(camfFile);
    if (store.ByModel()) {
        store.MakePlace(fs);
    }
    const AcquireResult result = AcquireCamf(job, fs, store.ByModel());
    std::string line = job.StatusText;
    if (result.outcome == Outcome::CameraInfoExtracted) {
        const std::string replaced = ReplacedCamera(result);
        line += " (" + AcquiredCamera(result) + (replaced.empty() ? "" : "; " + replaced) + ")";
    } else if (result.mismatch) {
        line += " (its camera info does not fit it: " + CamfMismatchText(*result.mismatch) + ")";
    }
    PrintOutcome(input, line);
    PrintWhy(result.outcome, job.Why, input, camfFile, fs, false);
    return result.outcome == Outcome::CameraInfoExtracted ? kAllSucceeded : kSomeFailed;
}

int RestoreCommand(const std::vector<std::string>& inputs, const GoodPhotoStore& store, const Destination& destination,
                   FileSystem& fs)
{
    return EachInput(inputs, fs, [&](JobRecord& job) {
        job.OutputPath = destination.For(RestoredPathFor(job.InputPath));
        RestoreProgress progress(job.InputPath, fs);
        const RestoreResult result = RestoreX3F(job, store, progress, fs, destination.existing);
        if (result.NeedsCameraInfo()) {
            // Nothing was written: the camera information the file lacks is
            // what was not found.
            return Told{Outcome::CamfNotFound, ShownPath(job.InputPath) + ": " + CameraInfoHeadline(result.problem) +
                                                   "\n" + AcquireAdvice(result.problem)};
        }
        std::string after;
        if (result.Created() && result.cameraUnknown) {
            after = ShownPath(job.InputPath) +
                    ": warning: the camera information spliced in was saved before "
                    "cameras were told apart, and may not be the " +
                    result.model + "'s. If " + ShownPath(job.OutputName) +
                    " does not open, run \"tamberlin-cli acquire GOOD.X3F\" on a "
                    "known good file from a " +
                    result.model + " and restore it again.\n";
        }
        return Told{*result.outcome, after};
    });
}

int ExtractCommand(const std::vector<std::string>& inputs, const Destination& destination, FileSystem& fs)
{
    QuietHooks hooks;
    return EachInput(inputs, fs, [&](JobRecord& job) {
        job.OutputPath = destination.For(JpegPathFor(job.InputPath));
        return Told{ExtractJpeg(job, hooks, fs, destination.existing), {}};
    });
}

int ExtractDirCommand(const std::string& given, const std::string& outFolder, FileSystem& fs)
{
    // The folder as a file list would show it: no trailing separator but
    // for the root itself.
    const std::string folder(TrimTrailingSeparators(given));
    X3FNames listing = ListX3FNames(fs, folder);
    if (listing.failure == Outcome::FileNotFound) {
        PrintOutcome(folder, OutcomeText(*listing.failure));
        return kSomeFailed;
    }
    BatchRecord record;
    bool failed = false;
    const BatchEvents events{{}, [&](const BatchRecord& file, Outcome outcome) {
                                 PrintOutcome(file.ListSourcePath, ListedJpegResult(outcome, file.ListJpegPath));
                                 PrintWhy(outcome, file.ListWhy, file.ListSourcePath, file.ListJpegPath, fs, true);
                                 failed = failed || outcome != Outcome::Created;
                             }};
    // A folder that takes no file ends the batch at its first JPEG file:
    // every other would fail the same way.
    if (const std::optional<BatchRefusal> refusal =
            ExtractDirectory(record, events, NameListing(folder, std::move(listing.names)), fs,
                             outFolder.empty() ? std::string() : std::string(TrimTrailingSeparators(outFolder)))) {
        PrintOutcome(refusal->source, OutcomeText(Outcome::WriteError));
        PrintWhy(Outcome::WriteError, refusal->why, refusal->source, refusal->jpeg, fs, true);
        failed = true;
    }
    // A folder that could be read only in part: what it gave is done, and
    // the user hears that there may be more.
    if (listing.failure) {
        PrintOutcome(folder, OutcomeText(*listing.failure));
    }
    PrintLine(BatchSummary(record.JpegCount));
    return failed || listing.failure ? kSomeFailed : kAllSucceeded;
}

} // namespace tamberlin::cli
