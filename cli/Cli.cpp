// tamberlin-cli: the desktop program's operations for scripts and batches,
// with the same outcome texts. One line per input on standard output.
#include "cli/Cli.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "core/CameraInfoLocation.h"
#include "core/FolderListing.h"
#include "core/JobRecord.h"
#include "core/OperationHooks.h"
#include "core/Outcome.h"
#include "core/Paths.h"
#include "core/Platform.h"
#include "operations/AcquireCamf.h"
#include "operations/CardAccess.h"
#include "operations/ExtractJpeg.h"
#include "operations/ExtractListedJpeg.h"
#include "operations/OutputPaths.h"
#include "operations/RescueCard.h"
#include "operations/RescueWords.h"
#include "operations/RestoreX3F.h"

namespace tamberlin {

namespace {

constexpr int kAllSucceeded = 0;
constexpr int kSomeFailed = 1;
constexpr int kUsageError = 2;

constexpr const char* kRescueHelp =
    "For a card whose files were deleted, that was formatted, or that no longer mounts.\n"
    "SOURCE is read once from start to end and never written. Each X3F file found is\n"
    "written into OUTDIR under the name the card's file table still gives it (a\n"
    "deleted name's lost first letter taken from its neighbours, or \"_\"), else as\n"
    "rescued-NNNN.X3F in card order, with one line: its position on the card and how\n"
    "it was got:\n"
    "  whole         exactly as the camera wrote it, found by its directory\n"
    "  rebuilt from N pieces\n"
    "                it lay in pieces around other files; joined as its directory says,\n"
    "                every cluster free of the files the card's table still lists\n"
    "  rebuilt, unsure\n"
    "                the same, but the table could not tell whose some clusters are: check it\n"
    "  restored      its end was lost: restored as \"restore\" does, camera information\n"
    "                saved for its camera (or --camf) where it has none\n"
    "  not restored  the same without a camera-info file: run \"acquire\", then \"restore\"\n"
    "  header taken from GOOD.X3F\n"
    "                its header was lost; it has the header of the photo given with --like,\n"
    "                which must be from the same camera (model and image size)\n"
    "  header lost   the same without --like: rescue again with \"--like GOOD.X3F\", a good\n"
    "                photo from the same camera, to give it one\n"
    "  preview only  only its JPEG preview could be found (rescued-NNNN.JPG)\n"
    "Unreadable sectors are skipped and zero-filled, and the line counts them.\n"
    "Names in OUTDIR are never overwritten: a taken name gets a number added. A file\n"
    "that OUTDIR holds already byte for byte (a rescue run again) is not written again:\n"
    "its line says \"already in OUTDIR as NAME\".\n"
    "Exit status: 0 when something was found and nothing failed (every sector read,\n"
    "every file whole or restored), 1 otherwise, 2 for a usage error.\n"
    "\n";

// Whether everything printed reached standard output: a full disk or a
// closed pipe behind it must not pass for success.
bool outputLost = false;

// Writes to standard output at once, so that a script sees each outcome as
// it comes; remembers a failure.
void Print(const std::string& text)
{
    if (!WriteStandard(StandardStream::Output, text)) {
        outputLost = true;
    }
}

void PrintError(const std::string& text) { WriteStandard(StandardStream::Error, text); }

void PrintLine(const std::string& line) { Print(line + '\n'); }

void PrintOutcome(const std::string& path, std::string_view text)
{
    PrintLine(ShownPath(path) + ": " + std::string(text));
}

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
    const bool ownPlace = camfFile == DefaultCamfFile();
    if (ownPlace) {
        MakeCameraInfoFolder(camfFile, fs);
    }
    const AcquireResult result = AcquireCamf(job, fs, ownPlace);
    std::string line = job.StatusText;
    if (result.outcome == Outcome::CameraInfoExtracted) {
        const std::string replaced = ReplacedCamera(result);
        line += " (" + AcquiredCamera(result) + (replaced.empty() ? "" : "; " + replaced) + ")";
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

int Restore(const std::vector<std::string>& inputs, const CameraInfoSource& camf, const Destination& destination,
            FileSystem& fs)
{
    QuietHooks hooks;
    return EachInput(inputs, [&](JobRecord& job) {
        job.OutputPath = destination.For(RestoredPathFor(job.InputPath));
        const RestoreResult result = RestoreX3F(job, camf, hooks, fs, destination.existing);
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

class PrintingWindow final : public BatchWindow {
public:
    void SetWindowCaption(const std::string&) override {}
    void SetButtonCaption(const std::string&) override {}
    void Extracted(const BatchRecord& record, Outcome outcome) override
    {
        PrintOutcome(record.ListSourcePath, record.ListResult);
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
    PrintingWindow window;
    ExtractDirectory(record, window, NameListing(folder, std::move(listing.names)), fs,
                     outFolder.empty() ? std::string() : std::string(TrimTrailingSeparators(outFolder)));
    // A folder that could be read only in part: what it gave is done, and
    // the user hears that there may be more.
    if (listing.failure) {
        PrintOutcome(folder, OutcomeText(*listing.failure));
    }
    PrintLine(BatchSummary(record.JpegCount));
    return window.Failed() || listing.failure ? kSomeFailed : kAllSucceeded;
}

// The lines of a rescue: one per file written, and on a terminal a progress
// line on standard error, rewritten in place a few times a second.
class PrintingRescue final : public RescueListener {
public:
    // givenFolder is OUTDIR as the user gave it, outFolder the one written to.
    PrintingRescue(std::string givenFolder, std::string outFolder, std::string likeFile, bool progress)
        : givenFolder_(std::move(givenFolder)), outFolder_(std::move(outFolder)), likeFile_(std::move(likeFile)),
          progress_(progress)
    {
    }

    void Rescued(const RescuedFile& file) override
    {
        ClearProgress();
        std::string how;
        switch (file.kind) {
        case RescueKind::Whole:
            how = "whole";
            break;
        case RescueKind::Rebuilt:
            how = "rebuilt from " + std::to_string(file.pieces) + " pieces";
            break;
        case RescueKind::RebuiltUnsure:
            how = "rebuilt, unsure: " + std::to_string(file.unsureClusters) +
                  (file.unsureClusters == 1 ? " cluster" : " clusters") + " of its " + std::to_string(file.pieces) +
                  " pieces may belong to other files";
            break;
        case RescueKind::Restored:
            how = "restored";
            break;
        case RescueKind::PreviewOnly:
            how = "preview only";
            break;
        case RescueKind::HeaderTaken:
            how = "header taken from " + ShownPath(likeFile_);
            break;
        case RescueKind::HeaderLost:
            how = !file.headerDidNotFit
                      ? "header lost: rescue again with \"--like GOOD.X3F\", a good photo from the same camera, to "
                        "give it one"
                      : "header lost, and " + ShownPath(likeFile_) + " is not from its camera (it is from " +
                            file.likeCamera + ", the photo from " + file.camera +
                            "): rescue again with \"--like GOOD.X3F\", a good photo from " + file.camera;
            break;
        case RescueKind::NotRestored:
            how = "not restored, no camera information" + (file.camera.empty() ? "" : " for the " + file.camera) +
                  ": run \"tamberlin-cli acquire GOOD.X3F\" on a good file from " +
                  (file.camera.empty() ? "the same camera" : "a " + file.camera) + ", then \"tamberlin-cli restore " +
                  ShownPath(JoinPath(outFolder_, file.name)) + "\"";
            break;
        }
        if (file.wipedAfterHeader != 0) {
            how += ", the " + ShortSize(file.wipedAfterHeader) +
                   " after the header wiped or overwritten on the card with it (its preview may not open)";
        }
        if (file.piecesAmbiguous) {
            how += " (its directory was found further on, but its pieces can be joined in more than one way)";
        }
        if (file.unreadable != 0) {
            how += ", " + UnreadableInFileText(file.unreadable);
        }
        if (file.alreadyThere) {
            Print(Position(file.position) + ": already in " + ShownPath(givenFolder_) + " as " + ShownPath(file.name) +
                  ", " + how + '\n');
        } else {
            Print(Position(file.position) + ": " + ShownPath(file.name) + ' ' + how + '\n');
        }
    }

    void NotJoined(uint64_t position, size_t fits) override
    {
        ClearProgress();
        Print(Position(position) + ": the directory of a photo in pieces; " +
              (fits == 0 ? std::string("no way of joining its pieces fits")
                         : std::to_string(fits) + " ways of joining its pieces fit") +
              ", so nothing was made of it\n");
    }

    void WriteFailed(uint64_t position, const IoFailure&) override
    {
        ClearProgress();
        Print(Position(position) + ": " + std::string(OutcomeText(Outcome::WriteError)) + '\n');
    }

    void Progress(uint64_t read, uint64_t size, size_t files) override
    {
        if (!progress_) {
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        if (drawn_ && now - lastDrawn_ < std::chrono::milliseconds(250) && read < size) {
            return;
        }
        if (!drawn_) {
            started_ = now;
        }
        lastDrawn_ = now;
        drawn_ = true;
        const double seconds = std::chrono::duration<double>(now - started_).count();
        const double rate = seconds > 0.05 ? static_cast<double>(read) / seconds : 0.0;
        char rest[96];
        const int left = rate > 0 ? static_cast<int>(static_cast<double>(size - read) / rate) : -1;
        std::snprintf(
            rest, sizeof rest, ", %.0f MB/s, %s left, %zu file%s found", rate / 1e6,
            left < 0
                ? "?"
                : (std::to_string(left / 60) + ":" + (left % 60 < 10 ? "0" : "") + std::to_string(left % 60)).c_str(),
            files, files == 1 ? "" : "s");
        const std::string line = ShortSize(read) + " of " + ShortSize(size) + " read" + rest;
        // Spaces over what a longer line left: a carriage return and
        // padding rewrite a line on every console, also one without escape
        // codes (Windows before 10).
        PrintError("\r" + line + std::string(shownWidth_ > line.size() ? shownWidth_ - line.size() : 0, ' '));
        shownWidth_ = line.size();
    }

    void ClearProgress()
    {
        if (shownWidth_ != 0) {
            PrintError("\r" + std::string(shownWidth_, ' ') + "\r");
            shownWidth_ = 0;
        }
    }

    static std::string Position(uint64_t position)
    {
        char text[24];
        std::snprintf(text, sizeof text, "0x%" PRIx64, position);
        return text;
    }

private:
    std::string givenFolder_;
    std::string outFolder_;
    std::string likeFile_;
    bool progress_;
    bool drawn_ = false;
    size_t shownWidth_ = 0; // of the progress line on the screen; 0 when none is
    std::chrono::steady_clock::time_point started_, lastDrawn_;
};

std::string Counted(size_t count, const char* one, const char* many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// "30 X3F files rescued (28 whole, 2 restored), 1 preview, 3 already in photos/"; when writing failed,
// "33 files found: 30 X3F files rescued (30 whole), 0 previews, 3 could not be written: the disk is full"
std::string RescueSummary(const RescueTotals& totals, const std::string& folder)
{
    std::string kinds;
    for (const RescueKindInfo& info : RescueKinds()) {
        const size_t count = totals.written[info.kind];
        if (info.x3f && count != 0) {
            kinds += (kinds.empty() ? "" : ", ") + std::to_string(count) + " " + info.counted;
        }
    }
    std::string line =
        Counted(totals.X3FFiles(), "X3F file rescued", "X3F files rescued") +
        (kinds.empty() ? "" : " (" + kinds + ")") + ", " + Counted(totals.written.Previews(), "preview", "previews") +
        (totals.alreadyThere == 0 ? "" : ", " + std::to_string(totals.alreadyThere) + " already in " + folder);
    if (totals.WriteFailed()) {
        line = Counted(totals.Found(), "file found: ", "files found: ") + line + ", " +
               std::to_string(totals.notWritten) + " could not be written: " + ExplainIoFailure(totals.whyNotWritten);
    }
    return line;
}

// What the disk service said when it was asked for a card and gave none.
std::string ServiceSaid(const std::optional<DiskServiceCard>& answer)
{
    if (!answer) {
        return {};
    }
    const std::string reason = answer->reason.empty() ? "" : " (" + answer->reason + ")";
    switch (answer->failure) {
    case DiskServiceFailure::NoService:
        return ", and there is no disk service here to ask for it";
    case DiskServiceFailure::Refused:
        return ", and the disk service did not allow it" + reason;
    case DiskServiceFailure::Failed:
        break;
    }
    return ", and the disk service could not open it" + reason;
}

int RescueCommand(const std::string& source, const std::string& outFolder, const std::string& camfFile,
                  const std::string& likeFile, FileSystem& fs)
{
    RescueSettings settings;
    settings.outFolder = std::string(TrimTrailingSeparators(outFolder));
    settings.camfFile = camfFile;
    settings.camfByModel = camfFile == DefaultCamfFile();
    settings.likeFile = likeFile;
    settings.commitInBackground = true;
    PrintingRescue printer(outFolder, settings.outFolder, likeFile, StandardErrorIsTerminal());
    // A device the user may not open is asked of the disk service, its
    // password question on the terminal the rescue runs in.
    CardAccess access(
        fs, [](const std::string& device) { return OpenCardThroughDiskService(device, PasswordPrompt::Terminal); });
    const RescueRun run = Rescue(source, settings, printer, access);
    printer.ClearProgress();
    const std::string card = ShownPath(source);
    const std::string folder = ShownPath(outFolder);
    if (run.refused) {
        std::string why;
        switch (*run.refused) {
        case RescueRefusal::CardMissing:
            why = card + ": no such card image or device\n";
            break;
        case RescueRefusal::CardNotAllowed:
            why = card + ": you may not read it" + ServiceSaid(access.ServiceAnswer()) + ". " + CardNotAllowedAdvice() +
                  "\n";
            break;
        case RescueRefusal::NotACard:
            why = card + ": not a card image or device\n";
            break;
        case RescueRefusal::FolderOnCard:
            why = folder + " lies on " + card +
                  ", the card being rescued: writing there could destroy\n  what is left on it. Choose a "
                  "folder on another disk.\n";
            break;
        case RescueRefusal::LikeNotUsable:
            why = ShownPath(likeFile) +
                  ": not an X3F photo with a header to lend (give a good photo from the same camera)\n";
            break;
        case RescueRefusal::FolderNotMade:
            why = folder + ": the folder cannot be made: " + ExplainIoFailure(run.why) + "\n";
            break;
        case RescueRefusal::FolderRefuses:
            why = folder + ": cannot write there: " + ExplainIoFailure(run.why) + "\n";
            break;
        }
        PrintError("tamberlin-cli: " + why);
        return kSomeFailed;
    }
    const RescueTotals& totals = run.totals;
    // The count line comes last, for a script that reads the last line.
    if (totals.unreadable != 0) {
        PrintLine(card + ": " + UnreadableOnCardText(totals.unreadable, totals.unreadableAreas));
    }
    PrintLine(RescueSummary(totals, folder));
    if (totals.WriteFailed()) {
        PrintError("tamberlin-cli: " + folder + ": a file could not be written there: " +
                   ExplainIoFailure(totals.whyNotWritten) + "; the rescue stopped.\n");
    }
    const bool clean = !totals.WriteFailed() && !totals.stopped && totals.unreadable == 0 && !totals.Unfinished();
    return clean && totals.Found() != 0 ? kAllSucceeded : kSomeFailed;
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

// The command line's work, with its usage errors.
int Run(const std::vector<std::string>& arguments, FileSystem& fs)
{
    CLI::App app{"Tamberlin: rebuilds damaged X3F raw files, saves and splices camera information,\n"
                 "and copies out their embedded JPEG previews. Input files are never changed.",
                 "tamberlin-cli"};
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

    std::string camfFile = DefaultCamfFile();
    std::string acquireInput;
    auto* acquire = app.add_subcommand("acquire", "save X3F's camera information to the camera-info file");
    acquire->add_option("--camf", camfFile, "the camera-info file")->type_name("FILE");
    acquire->add_option("X3F", acquireInput, "a good X3F file")->required();

    Destination destination;
    bool overwrite = false;
    const auto addOutputDir = [&](CLI::App* command) {
        command
            ->add_option("-o,--output-dir", destination.folder,
                         "write into DIR, an existing folder, instead of beside each input (a card that is "
                         "write-protected)")
            ->check(CLI::Validator(CLI::ExistingDirectory).description(""))
            ->type_name("DIR");
    };
    const auto addOverwrite = [&](CLI::App* command, const std::string& what) {
        command->add_flag("--overwrite", overwrite,
                          "replace a " + what +
                              " that is there already; without it, such a file is kept and the "
                              "input's line says \"NAME exists\"");
    };

    std::vector<std::string> restoreInputs;
    auto* restore = app.add_subcommand("restore", "write X3F's restored copy beside it (NAME_restored.X3F)");
    restore
        ->add_option("--camf", camfFile,
                     "the camera-info file to splice in when X3F has none, whatever camera it came from (by "
                     "default, the one acquired from X3F's camera)")
        ->type_name("FILE");
    addOutputDir(restore);
    addOverwrite(restore, "NAME_restored.X3F");
    restore->add_option("X3F", restoreInputs, "damaged X3F files")->required();

    std::vector<std::string> extractInputs;
    auto* extract = app.add_subcommand("extract", "write X3F's JPEG preview beside it (NAME.JPG)");
    addOutputDir(extract);
    addOverwrite(extract, "NAME.JPG (the camera's own JPEG of a RAW+JPEG pair, say)");
    extract->add_option("X3F", extractInputs, "X3F files")->required();

    std::string folder;
    auto* extractDir =
        app.add_subcommand("extract-dir", "write the JPEG preview of every X3F file in DIR that has no JPEG file yet");
    addOutputDir(extractDir);
    extractDir->add_option("DIR", folder, "a folder of X3F files")->required();

    std::string card, outFolder, likeFile;
    auto* rescue = app.add_subcommand("rescue", "find every X3F photo on a card image or device and write it "
                                                "into OUTDIR");
    rescue->add_option("--camf", camfFile, "the camera-info file to restore files that have none")->type_name("FILE");
    rescue
        ->add_option("--like", likeFile,
                     "a good X3F photo from the same camera: photos whose header was lost take its header")
        ->type_name("GOOD.X3F");
    rescue->add_option("SOURCE", card, "a card image, or a card's device (" + CardDeviceExamples() + ")")->required();
    rescue->add_option("OUTDIR", outFolder, "where the photos go; made if missing, never on SOURCE")->required();
    rescue->footer(kRescueHelp + CardDeviceHelp());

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

    destination.existing = overwrite ? Existing::Replace : Existing::Keep;
    if (acquire->parsed()) {
        return Acquire(acquireInput, camfFile, fs);
    }
    if (restore->parsed()) {
        // A camera-info file the user names is used as given; the program's
        // own place keeps each camera's apart.
        return Restore(restoreInputs, {camfFile, camfFile == DefaultCamfFile()}, destination, fs);
    }
    if (extract->parsed()) {
        return Extract(extractInputs, destination, fs);
    }
    if (rescue->parsed()) {
        return RescueCommand(card, outFolder, camfFile, likeFile, fs);
    }
    return ExtractFolder(folder, destination.folder, fs);
}

} // namespace

std::string ShownPath(std::string_view given)
{
    const std::string native = WithNativeSeparators(given);
    const std::string_view path = native;
    const auto isControl = [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; };
    if (std::none_of(path.begin(), path.end(), isControl)) {
        return native;
    }
    // Runs of ordinary bytes in single quotes, each single quote as '\'';
    // runs of control characters as $'...' with their C escapes.
    std::string shown = "'";
    bool escaping = false;
    for (const char c : path) {
        if (isControl(c)) {
            if (!escaping) {
                shown += "'$'";
                escaping = true;
            }
            switch (c) {
            case '\a':
                shown += "\\a";
                break;
            case '\b':
                shown += "\\b";
                break;
            case '\t':
                shown += "\\t";
                break;
            case '\n':
                shown += "\\n";
                break;
            case '\v':
                shown += "\\v";
                break;
            case '\f':
                shown += "\\f";
                break;
            case '\r':
                shown += "\\r";
                break;
            default: {
                const auto code = static_cast<unsigned char>(c);
                shown += '\\';
                shown += static_cast<char>('0' + (code >> 6));
                shown += static_cast<char>('0' + ((code >> 3) & 7));
                shown += static_cast<char>('0' + (code & 7));
            }
            }
            continue;
        }
        if (escaping) {
            shown += "''";
            escaping = false;
        }
        if (c == '\'') {
            shown += "'\\''";
        } else {
            shown += c;
        }
    }
    shown += "'";
    return shown;
}

int RunCli(const std::vector<std::string>& arguments, FileSystem& fs)
{
    outputLost = false;
    int status = kUsageError;
    try {
        status = Run(arguments, fs);
    } catch (const std::bad_alloc&) {
        // Nothing is allocated to say it; the output being written was
        // dropped on the way here, leaving nothing behind.
        std::fputs("tamberlin-cli: out of memory\n", stderr);
        status = kSomeFailed;
    }
    if (outputLost) {
        std::fputs("tamberlin-cli: write error on standard output\n", stderr);
        status = kSomeFailed;
    }
    return status;
}

} // namespace tamberlin
