// tamberlin-cli: the desktop program's operations for scripts and batches,
// with the same outcome texts. One line per input on standard output.
#include "cli/Cli.h"

#include "cli/FileCommands.h"
#include "cli/Help.h"
#include "cli/Printing.h"
#include "cli/RescueCommand.h"

#include <algorithm>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "core/job/CameraInfoLocation.h"
#include "operations/GoodPhotoStore.h"
#include "words/CardWords.h"

namespace tamberlin {

using namespace cli;

namespace {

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
    UsePlainHelp(app);
    // A path is never an option: on Windows "/photos/a.X3F" names a file on
    // the current drive, not a switch. Set before the commands, which take
    // it from here.
    app.allow_windows_style_options(false);
    app.set_version_flag("--version", std::string("tamberlin-cli ") + TAMBERLIN_VERSION);
    app.require_subcommand(1);
    app.footer("Each input gets one line on standard output: its path, \": \" and the outcome;\n"
               "a reason follows on standard error where there is one. Exit status: 0 when\n"
               "every input succeeded, 1 when any failed, 2 for a usage error.\n"
               "Camera-info file by default: " +
               DefaultCamfFile());
}

// The folder given with --output-dir, which must be there.
CLI::Validator ExistingFolder()
{
    return CLI::Validator(
        [](std::string& folder) {
            const CLI::Validator exists = CLI::ExistingDirectory;
            return exists(folder).empty() ? std::string() : "no such folder: " + folder;
        },
        "");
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
            ->check(ExistingFolder())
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

// A parser's message as the first line of a usage error: in the program's
// words where CLI11's are its own, beginning in lower case.
std::string ErrorLine(const CLI::ParseError& error, const std::vector<std::string>& arguments)
{
    if (arguments.empty() || std::string(error.what()).find("ubcommand") != std::string::npos) {
        return "a command is required: acquire, restore, extract, extract-dir or rescue";
    }
    std::string line = error.what();
    if (line.size() > 1 && line[0] >= 'A' && line[0] <= 'Z' && line[1] >= 'a' && line[1] <= 'z') {
        line[0] = static_cast<char>(line[0] - 'A' + 'a');
    }
    return line;
}

// Reads the arguments into the request: the exit status when the program
// ends here (a usage error, --help, --version), nothing to go on.
std::optional<int> Parse(CLI::App& app, const std::vector<std::string>& arguments)
{
    if (const auto unknown = UnknownCommand(arguments, app)) {
        const std::string shown = ShownPath(*unknown);
        PrintError(UsageError("unknown " + std::string(unknown->rfind('-', 0) == 0 ? "option" : "command") + " " +
                                  (shown == *unknown ? "'" + shown + "'" : shown),
                              arguments, app));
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
        PrintError(UsageError(ErrorLine(error, arguments), arguments, app));
        return kUsageError;
    }
    return std::nullopt;
}

int RunCommand(Request& request, FileSystem& fs)
{
    request.destination.existing = request.overwrite ? Existing::Replace : Existing::Keep;
    if (request.acquire->parsed()) {
        return AcquireCommand(request.acquireInput, request.camfFile, fs);
    }
    if (request.restore->parsed()) {
        // A camera-info file the user names is used as given; the program's
        // own place keeps each camera's apart.
        return RestoreCommand(request.restoreInputs, GoodPhotoStore::ForFile(request.camfFile), request.destination,
                              fs);
    }
    if (request.extract->parsed()) {
        return ExtractCommand(request.extractInputs, request.destination, fs);
    }
    if (request.rescue->parsed()) {
        return RescueCommand(request.card, request.outFolder, request.camfFile, request.likeFile, fs);
    }
    return ExtractDirCommand(request.folder, request.destination.folder, fs);
}

// The command line's work, with its usage errors.
int Run(const std::vector<std::string>& arguments, FileSystem& fs)
{
    CLI::App app{"Tamberlin mends damaged Sigma X3F raw files (restore) with the camera\n"
                 "information saved from a good file of the same camera (acquire), copies out\n"
                 "their JPEG previews (extract, extract-dir) and finds the X3F photos on a card\n"
                 "(rescue). The files and cards it reads are never changed.",
                 "tamberlin-cli"};
    Request request;
    DescribeProgram(app);
    AddFileCommands(app, request);
    AddRescueCommand(app, request);
    for (CLI::App* command : app.get_subcommands({})) {
        command->group("Commands");
    }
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
