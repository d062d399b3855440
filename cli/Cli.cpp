// tamberlin-cli: the desktop program's operations for scripts and batches,
// with the same outcome texts. One line per input on standard output.
#include "cli/Cli.h"

#include <algorithm>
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
#include "operations/ExtractJpeg.h"
#include "operations/ExtractListedJpeg.h"
#include "operations/OutputPaths.h"
#include "operations/RestoreX3F.h"

namespace tamberlin {

namespace {

constexpr int kAllSucceeded = 0;
constexpr int kSomeFailed = 1;
constexpr int kUsageError = 2;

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

int Acquire(const std::string& input, const std::string& camfFile, FileSystem& fs)
{
    JobRecord job;
    job.InputPath = input;
    job.OutputPath = camfFile;
    // The program's own place is made when first needed; a file the user
    // names elsewhere goes only where a folder already is, so that a typo
    // in --camf cannot make a chain of folders.
    if (camfFile == DefaultCamfFile()) {
        MakeCameraInfoFolder(camfFile, fs);
    }
    const Outcome outcome = AcquireCamf(job, fs);
    PrintOutcome(input, job.StatusText);
    return outcome == Outcome::CameraInfoExtracted ? kAllSucceeded : kSomeFailed;
}

// Runs an operation on each input and prints its outcome line. The
// operation returns its outcome, or nothing when it told the user about a
// failure itself. Succeeded means every input ended with its file created.
template <typename Operation> int EachInput(const std::vector<std::string>& inputs, Operation operation)
{
    int status = kAllSucceeded;
    for (const std::string& input : inputs) {
        JobRecord job;
        job.InputPath = input;
        const std::optional<Outcome> outcome = operation(job);
        if (outcome) {
            // The new file's name is a path's part too, shown the same way.
            PrintOutcome(input, *outcome == Outcome::Created
                                    ? ShownPath(job.OutputName) + std::string(OutcomeText(Outcome::Created))
                                    : job.StatusText);
        }
        if (outcome != Outcome::Created) {
            status = kSomeFailed;
        }
    }
    return status;
}

int Restore(const std::vector<std::string>& inputs, const std::string& camfFile, FileSystem& fs)
{
    QuietHooks hooks;
    return EachInput(inputs, [&](JobRecord& job) {
        job.OutputPath = RestoredPathFor(job.InputPath);
        const RestoreResult result = RestoreX3F(job, camfFile, hooks, fs);
        if (result.NeedsCameraInfo()) {
            PrintError(ShownPath(job.InputPath) + ": " + std::string(kNoCameraInfoHeadline) +
                       "\nRun  tamberlin-cli acquire GOOD.X3F  on a known good file from the same camera, then "
                       "retry.\n");
        }
        return result.outcome;
    });
}

int Extract(const std::vector<std::string>& inputs, FileSystem& fs)
{
    QuietHooks hooks;
    return EachInput(inputs, [&](JobRecord& job) -> std::optional<Outcome> {
        job.OutputPath = JpegPathFor(job.InputPath);
        return ExtractJpeg(job, hooks, fs);
    });
}

class PrintingWindow final : public BatchWindow {
public:
    void SetWindowCaption(const std::string&) override {}
    void SetButtonCaption(const std::string&) override {}
    void Extracted(const BatchRecord& record, Outcome outcome) override
    {
        PrintOutcome(record.ListSourcePath, record.ListResult);
        failed_ = failed_ || outcome != Outcome::Created;
    }
    bool Failed() const { return failed_; }

private:
    bool failed_ = false;
};

int ExtractFolder(const std::string& given, FileSystem& fs)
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
    ExtractDirectory(record, window, NameListing(folder, std::move(listing.names)), fs);
    // A folder that could be read only in part: what it gave is done, and
    // the user hears that there may be more.
    if (listing.failure) {
        PrintOutcome(folder, OutcomeText(*listing.failure));
    }
    PrintLine(BatchSummary(record.JpegCount));
    return window.Failed() || listing.failure ? kSomeFailed : kAllSucceeded;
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

    std::vector<std::string> restoreInputs;
    auto* restore = app.add_subcommand("restore", "write X3F's restored copy beside it (NAME_restored.X3F)");
    restore->add_option("--camf", camfFile, "the camera-info file to splice in when X3F has none")->type_name("FILE");
    restore->add_option("X3F", restoreInputs, "damaged X3F files")->required();

    std::vector<std::string> extractInputs;
    auto* extract = app.add_subcommand("extract", "write X3F's JPEG preview beside it (NAME.JPG)");
    extract->add_option("X3F", extractInputs, "X3F files")->required();

    std::string folder;
    auto* extractDir =
        app.add_subcommand("extract-dir", "write the JPEG preview of every X3F file in DIR that has no JPEG file yet");
    extractDir->add_option("DIR", folder, "a folder of X3F files")->required();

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

    if (acquire->parsed()) {
        return Acquire(acquireInput, camfFile, fs);
    }
    if (restore->parsed()) {
        return Restore(restoreInputs, camfFile, fs);
    }
    if (extract->parsed()) {
        return Extract(extractInputs, fs);
    }
    return ExtractFolder(folder, fs);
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
