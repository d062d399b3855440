// tamberlin-cli: the desktop program's operations for scripts and batches,
// with the same outcome texts. One line per input on standard output.
#include "cli/Cli.h"

#include "cli/Printing.h"
#include "cli/RescueCommand.h"

#include <algorithm>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "core/files/FolderListing.h"
#include "core/files/Paths.h"
#include "core/job/CameraInfoLocation.h"
#include "core/job/JobRecord.h"
#include "core/job/OperationHooks.h"
#include "core/Outcome.h"
#include "operations/AcquireCamf.h"
#include "operations/ExtractJpeg.h"
#include "operations/ExtractListedJpeg.h"
#include "operations/GoodPhotoStore.h"
#include "operations/OutputPaths.h"
#include "operations/RestoreX3F.h"
#include "words/BatchWords.h"
#include "words/CameraInfoWords.h"
#include "words/CardWords.h"
#include "words/IoWords.h"

namespace tamberlin {

using namespace cli;

namespace {

// The reason behind a Read Error or a Write Error, on standard error after
// the outcome's line: "tamberlin-cli: /card/a.JPG could not be written: the
// disk is read-only".
void PrintWhy(Outcome outcome, const IoFailure& why, const std::string& input, const std::string& output)
{
    if (outcome == Outcome::ReadError) {
        PrintError("tamberlin-cli: " + ShownPath(input) + " could not be read: " + ExplainIoFailure(why) + "\n");
    } else if (outcome == Outcome::WriteError) {
        // A folder that takes no file at all has a way out.
        PrintError("tamberlin-cli: " + ShownPath(output) + " could not be written: " + ExplainIoFailure(why) +
                   (RefusesEveryFile(why) ? " (--output-dir DIR writes elsewhere)" : "") + "\n");
    }
}

// Where a command writes: beside each input, or into the folder given with
// --output-dir; and whether a file already there is replaced (--overwrite).
struct Destination {
    std::string folder;
    Existing existing = Existing::Keep;

    // The derived output path, in the folder when one was given.
    std::string For(const std::string& derived) const
    {
        return folder.empty() ? derived : JoinPath(TrimTrailingSeparators(folder), LastPathComponent(derived));
    }
};

int Acquire(const std::string& input, const std::string& camfFile, FileSystem& fs)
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
    PrintWhy(result.outcome, job.Why, input, camfFile);
    return result.outcome == Outcome::CameraInfoExtracted ? kAllSucceeded : kSomeFailed;
}

// Runs an operation on each input and prints its outcome line, and the
// reason of a Read Error or a Write Error on standard error. The operation
// returns its outcome, or nothing when it told the user about a failure
// itself. Succeeded means every input ended with its file created.
template <typename Operation> int EachInput(const std::vector<std::string>& inputs, Operation operation)
{
    int status = kAllSucceeded;
    for (const std::string& input : inputs) {
        JobRecord job;
        job.InputPath = input;
        const std::optional<Outcome> outcome = operation(job);
        if (outcome) {
            // The new file's name is a path's part too, shown the same way.
            const bool named = *outcome == Outcome::Created || *outcome == Outcome::OutputExists;
            PrintOutcome(input,
                         named ? ShownPath(job.OutputName) + std::string(OutcomeText(*outcome)) : job.StatusText);
            PrintWhy(*outcome, job.Why, input, job.OutputPath);
        }
        if (outcome != Outcome::Created) {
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

int Restore(const std::vector<std::string>& inputs, const GoodPhotoStore& store, const Destination& destination,
            FileSystem& fs)
{
    QuietHooks hooks;
    return EachInput(inputs, [&](JobRecord& job) {
        job.OutputPath = destination.For(RestoredPathFor(job.InputPath));
        const RestoreResult result = RestoreX3F(job, store, hooks, fs, destination.existing);
        if (result.NeedsCameraInfo()) {
            PrintError(ShownPath(job.InputPath) + ": " + CameraInfoHeadline(result.problem) + "\n" +
                       AcquireAdvice(result.problem));
        } else if (result.Created() && result.cameraUnknown) {
            PrintError(ShownPath(job.InputPath) +
                       ": warning: the camera information spliced in was saved before "
                       "cameras were told apart, and may not be the " +
                       result.model + "'s. If " + ShownPath(job.OutputName) +
                       " does not open, run \"tamberlin-cli acquire GOOD.X3F\" on a "
                       "known good file from a " +
                       result.model + " and restore it again.\n");
        }
        return result.outcome;
    });
}

int Extract(const std::vector<std::string>& inputs, const Destination& destination, FileSystem& fs)
{
    QuietHooks hooks;
    return EachInput(inputs, [&](JobRecord& job) -> std::optional<Outcome> {
        job.OutputPath = destination.For(JpegPathFor(job.InputPath));
        return ExtractJpeg(job, hooks, fs, destination.existing);
    });
}

// A line for each file extracted or failed on, and the reason of a Read
// Error or a Write Error on standard error.
class PrintingBatch {
public:
    BatchEvents Events()
    {
        return {{}, [this](const BatchRecord& record, Outcome outcome) { Ended(record, outcome); }};
    }
    void Ended(const BatchRecord& record, Outcome outcome)
    {
        PrintOutcome(record.ListSourcePath, ListedJpegResult(outcome, record.ListJpegPath));
        PrintWhy(outcome, record.ListWhy, record.ListSourcePath, record.ListJpegPath);
        failed_ = failed_ || outcome != Outcome::Created;
    }
    bool Failed() const { return failed_; }

private:
    bool failed_ = false;
};

int ExtractFolder(const std::string& given, const std::string& outFolder, FileSystem& fs)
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
    PrintingBatch printer;
    ExtractDirectory(record, printer.Events(), NameListing(folder, std::move(listing.names)), fs,
                     outFolder.empty() ? std::string() : std::string(TrimTrailingSeparators(outFolder)));
    // A folder that could be read only in part: what it gave is done, and
    // the user hears that there may be more.
    if (listing.failure) {
        PrintOutcome(folder, OutcomeText(*listing.failure));
    }
    PrintLine(BatchSummary(record.JpegCount));
    return printer.Failed() || listing.failure ? kSomeFailed : kAllSucceeded;
}

// The word in the command's place when it names no command: CLI11 would
// only say that a command is required.
std::optional<std::string> UnknownCommand(const std::vector<std::string>& arguments, const CLI::App& app)
{
    if (arguments.empty()) {
        return std::nullopt;
    }
    const std::string& first = arguments.front();
    if (first == "--help" || first == "-h" || first == "--version") {
        return std::nullopt;
    }
    for (const CLI::App* command : app.get_subcommands({})) {
        if (command->get_name() == first) {
            return std::nullopt;
        }
    }
    return first;
}

// What the command line asks for, as its options fill it, and which
// command it names.
struct Request {
    std::string camfFile = DefaultCamfFile();
    std::string acquireInput;
    Destination destination;
    bool overwrite = false;
    std::vector<std::string> restoreInputs;
    std::vector<std::string> extractInputs;
    std::string folder;
    std::string card, outFolder, likeFile;
    CLI::App* acquire = nullptr;
    CLI::App* restore = nullptr;
    CLI::App* extract = nullptr;
    CLI::App* rescue = nullptr;
};

void DescribeProgram(CLI::App& app)
{
    // A path is never an option: on Windows "/photos/a.X3F" names a file on
    // the current drive, not a switch. Set before the commands, which take
    // it from here.
    app.allow_windows_style_options(false);
    app.set_version_flag("--version", std::string("tamberlin-cli ") + TAMBERLIN_VERSION);
    app.require_subcommand(1);
    app.footer("Each input gets one line on standard output: its path, \": \" and the outcome.\n"
               "Exit status: 0 when every input succeeded, 1 when any failed, 2 for a usage error.\n"
               "Camera-info file by default: " +
               DefaultCamfFile());
}

// acquire, restore, extract and extract-dir.
void AddFileCommands(CLI::App& app, Request& request)
{
    request.acquire = app.add_subcommand("acquire", "save X3F's camera information to the camera-info file");
    request.acquire->add_option("--camf", request.camfFile, "the camera-info file")->type_name("FILE");
    request.acquire->add_option("X3F", request.acquireInput, "a good X3F file")->required();

    const auto addOutputDir = [&](CLI::App* command) {
        command
            ->add_option("-o,--output-dir", request.destination.folder,
                         "write into DIR, an existing folder, instead of beside each input (a card that is "
                         "write-protected)")
            ->check(CLI::Validator(CLI::ExistingDirectory).description(""))
            ->type_name("DIR");
    };
    const auto addOverwrite = [&](CLI::App* command, const std::string& what) {
        command->add_flag("--overwrite", request.overwrite,
                          "replace a " + what +
                              " that is there already; without it, such a file is kept and the "
                              "input's line says \"NAME exists\"");
    };

    request.restore = app.add_subcommand("restore", "write X3F's restored copy beside it (NAME_restored.X3F)");
    request.restore
        ->add_option("--camf", request.camfFile,
                     "the camera-info file to splice in when X3F has none, whatever camera it came from (by "
                     "default, the one acquired from X3F's camera)")
        ->type_name("FILE");
    addOutputDir(request.restore);
    addOverwrite(request.restore, "NAME_restored.X3F");
    request.restore->add_option("X3F", request.restoreInputs, "damaged X3F files")->required();

    request.extract = app.add_subcommand("extract", "write X3F's JPEG preview beside it (NAME.JPG)");
    addOutputDir(request.extract);
    addOverwrite(request.extract, "NAME.JPG (the camera's own JPEG of a RAW+JPEG pair, say)");
    request.extract->add_option("X3F", request.extractInputs, "X3F files")->required();

    auto* extractDir =
        app.add_subcommand("extract-dir", "write the JPEG preview of every X3F file in DIR that has no JPEG file yet");
    addOutputDir(extractDir);
    extractDir->add_option("DIR", request.folder, "a folder of X3F files")->required();
}

void AddRescueCommand(CLI::App& app, Request& request)
{
    request.rescue = app.add_subcommand("rescue", "find every X3F photo on a card image or device and write it "
                                                  "into OUTDIR");
    request.rescue->add_option("--camf", request.camfFile, "the camera-info file to restore files that have none")
        ->type_name("FILE");
    request.rescue
        ->add_option("--like", request.likeFile,
                     "a good X3F photo from the same camera: photos whose header was lost take its header")
        ->type_name("GOOD.X3F");
    request.rescue
        ->add_option("SOURCE", request.card, "a card image, or a card's device (" + CardDeviceExamples() + ")")
        ->required();
    request.rescue->add_option("OUTDIR", request.outFolder, "where the photos go; made if missing, never on SOURCE")
        ->required();
    request.rescue->footer(kRescueHelp + CardDeviceHelp());
}

// Reads the arguments into the request: the exit status when the program
// ends here (a usage error, --help, --version), nothing to go on.
std::optional<int> Parse(CLI::App& app, const std::vector<std::string>& arguments)
{
    if (const auto unknown = UnknownCommand(arguments, app)) {
        const std::string shown = ShownPath(*unknown);
        PrintError("tamberlin-cli: unknown " + std::string(unknown->rfind('-', 0) == 0 ? "option" : "command") + " " +
                   (shown == *unknown ? "'" + shown + "'" : shown) + "\n\n" + app.help());
        return kUsageError;
    }
    try {
        std::vector<std::string> reversed(arguments.rbegin(), arguments.rend()); // as CLI11 takes them
        app.parse(reversed);
    } catch (const CLI::ParseError& error) {
        if (error.get_exit_code() == 0) {
            std::ostringstream out; // --help or --version, on standard output
            std::ostringstream err;
            const int status = app.exit(error, out, err);
            Print(out.str());
            return status;
        }
        PrintError("tamberlin-cli: " + std::string(error.what()) + "\n\n" + app.help());
        return kUsageError;
    }
    return std::nullopt;
}

int RunCommand(Request& request, FileSystem& fs)
{
    request.destination.existing = request.overwrite ? Existing::Replace : Existing::Keep;
    if (request.acquire->parsed()) {
        return Acquire(request.acquireInput, request.camfFile, fs);
    }
    if (request.restore->parsed()) {
        // A camera-info file the user names is used as given; the program's
        // own place keeps each camera's apart.
        return Restore(request.restoreInputs, GoodPhotoStore::ForFile(request.camfFile), request.destination, fs);
    }
    if (request.extract->parsed()) {
        return Extract(request.extractInputs, request.destination, fs);
    }
    if (request.rescue->parsed()) {
        return RescueCommand(request.card, request.outFolder, request.camfFile, request.likeFile, fs);
    }
    return ExtractFolder(request.folder, request.destination.folder, fs);
}

// The command line's work, with its usage errors.
int Run(const std::vector<std::string>& arguments, FileSystem& fs)
{
    CLI::App app{"Tamberlin: rebuilds damaged X3F raw files, saves and splices camera information,\n"
                 "and copies out their embedded JPEG previews. Input files are never changed.",
                 "tamberlin-cli"};
    Request request;
    DescribeProgram(app);
    AddFileCommands(app, request);
    AddRescueCommand(app, request);
    if (const std::optional<int> status = Parse(app, arguments)) {
        return *status;
    }
    return RunCommand(request, fs);
}

} // namespace

int RunCli(const std::vector<std::string>& arguments, FileSystem& fs)
{
    StartPrinting();
    int status = kUsageError;
    try {
        status = Run(arguments, fs);
    } catch (const std::bad_alloc&) {
        // Nothing is allocated to say it; the output being written was
        // dropped on the way here, leaving nothing behind.
        std::fputs("tamberlin-cli: out of memory\n", stderr);
        status = kSomeFailed;
    }
    if (OutputLost()) {
        std::fputs("tamberlin-cli: write error on standard output\n", stderr);
        status = kSomeFailed;
    }
    return status;
}

} // namespace tamberlin
