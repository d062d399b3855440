#include "cli/RescueCommand.h"

#include <cinttypes>
#include <cstdio>
#include <optional>
#include <string>

#include "cli/Printing.h"
#include "cli/ProgressLine.h"
#include "core/Outcome.h"
#include "core/files/Paths.h"
#include "core/Platform.h"
#include "operations/CardAccess.h"
#include "operations/GoodPhotoStore.h"
#include "operations/rescue/RescueCard.h"
#include "words/CardWords.h"
#include "words/IoWords.h"
#include "words/RescueWords.h"

namespace tamberlin::cli {

const char* const kRescueHelp =
    "For a card whose files were deleted, that was formatted, or that no longer\n"
    "mounts. SOURCE is read once from start to end and never written. Each X3F file\n"
    "found is written into OUTDIR under the name the card's file table still gives\n"
    "it (a deleted name's lost first letter taken from its neighbours, or \"_\"),\n"
    "else as rescued-NNNN.X3F in card order, with one line: its position on the\n"
    "card and how it was got:\n"
    "  whole         exactly as the camera wrote it, found by its directory\n"
    "  rebuilt from N pieces\n"
    "                it lay in pieces around other files; joined as its directory\n"
    "                says, every cluster free of the files the card's table lists\n"
    "  rebuilt, unsure\n"
    "                the same, but the table could not tell whose some clusters\n"
    "                are: check it\n"
    "  restored      its end was lost: restored as \"restore\" does, camera\n"
    "                information saved for its camera (or --camf) where it has none\n"
    "  not restored  the same without a camera-info file: run \"acquire\", then\n"
    "                \"restore\"\n"
    "  header taken from GOOD.X3F\n"
    "                its header was lost; it has the header of the photo given with\n"
    "                --like, which must be from the same camera (model and image\n"
    "                size)\n"
    "  header lost   the same without --like: rescue again with \"--like GOOD.X3F\",\n"
    "                a good photo from the same camera, to give it one\n"
    "  preview only  only its JPEG preview could be found (rescued-NNNN.JPG)\n"
    "Unreadable sectors are skipped and zero-filled, and the line counts them.\n"
    "Names in OUTDIR are never overwritten: a taken name gets a number added. A\n"
    "file that OUTDIR holds already byte for byte (a rescue run again) is not\n"
    "written again: its line says \"already in OUTDIR as NAME\".\n"
    "Exit status: 0 when something was found and nothing failed (every sector read,\n"
    "every file whole or restored), 1 otherwise, 2 for a usage error.\n"
    "\n";

namespace {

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
            how = file.unknownHeaderVersion != 0 ? "kept as found: " + UnknownHeaderText(file.unknownHeaderVersion)
                  : !file.headerDidNotFit
                      ? "header lost: rescue again with \"--like GOOD.X3F\", a good photo from the same camera, to "
                        "give it one"
                      : "header lost, and " + ShownPath(likeFile_) + " is not from its camera (it is from " +
                            CameraShown(file.likeCamera) + ", the photo from " + CameraShown(file.camera) +
                            "): rescue again with \"--like GOOD.X3F\", a good photo from " + CameraShown(file.camera);
            break;
        case RescueKind::NotRestored:
            how = "not restored, no camera information" +
                  (file.camera.model.empty() ? "" : " for the " + file.camera.model) +
                  ": run \"tamberlin-cli acquire GOOD.X3F\" on a good file from " +
                  (file.camera.model.empty() ? "the same camera" : "a " + file.camera.model) +
                  ", then \"tamberlin-cli restore " + ShownPath(JoinPath(outFolder_, file.name)) + "\"";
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
        if (progress_.Due(read >= size)) {
            progress_.Show(ShortSize(read) + " of " + ShortSize(size) + " read" + progress_.Pace(read, size) + ", " +
                           std::to_string(files) + (files == 1 ? " file found" : " files found"));
        }
    }

    void ClearProgress() { progress_.Clear(); }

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
    ProgressLine progress_;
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
            kinds += (kinds.empty() ? "" : ", ") + std::to_string(count) + " " + CountedKind(info.kind);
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

// Why a rescue that was refused did not start, as a line; serviceAnswer is
// what the disk service said when it was asked for the card.
std::string RefusalText(const RescueRun& run, const std::optional<DiskServiceCard>& serviceAnswer,
                        const std::string& source, const std::string& outFolder, const std::string& likeFile)
{
    const std::string card = ShownPath(source);
    const std::string folder = ShownPath(outFolder);
    switch (*run.refused) {
    case RescueRefusal::CardMissing:
        return card + ": no such card image or device\n";
    case RescueRefusal::CardNotAllowed:
        return card + ": you may not read it" + ServiceSaid(serviceAnswer) + ". " + CardNotAllowedAdvice() + "\n";
    case RescueRefusal::NotACard:
        return card + ": not a card image or device\n";
    case RescueRefusal::FolderOnCard:
        return folder + " lies on " + card +
               ", the card being rescued: writing there could destroy\n  what is left on it. Choose a "
               "folder on another disk.\n";
    case RescueRefusal::LikeNotUsable:
        return ShownPath(likeFile) + ": " +
               (run.likeVersion != 0 ? UnknownHeaderText(run.likeVersion) : "not an X3F photo with a header to lend") +
               " (give a good photo from the same camera)\n";
    case RescueRefusal::FolderNotMade:
        return folder + ": the folder cannot be made: " + ExplainIoFailure(run.why) + "\n";
    case RescueRefusal::FolderRefuses:
        return folder + ": cannot write there: " + ExplainIoFailure(run.why) + "\n";
    }
    return {};
}

} // namespace

int RescueCommand(const std::string& source, const std::string& outFolder, const std::string& camfFile,
                  const std::string& likeFile, FileSystem& fs)
{
    RescueSettings settings;
    settings.outFolder = std::string(TrimTrailingSeparators(outFolder));
    settings.camfFile = camfFile;
    settings.camfByModel = GoodPhotoStore::ForFile(camfFile).ByModel();
    settings.likeFile = likeFile;
    settings.commitInBackground = true;
    PrintingRescue printer(outFolder, settings.outFolder, likeFile, StandardErrorIsTerminal());
    // A device the user may not open is asked of the disk service, its
    // password question on the terminal the rescue runs in.
    CardAccess access(
        fs, [](const std::string& device) { return OpenCardThroughDiskService(device, PasswordPrompt::Terminal); });
    const RescueRun run = Rescue(source, settings, printer, access);
    printer.ClearProgress();
    if (run.refused) {
        PrintError("tamberlin-cli: " + RefusalText(run, access.ServiceAnswer(), source, outFolder, likeFile));
        return kSomeFailed;
    }
    const RescueTotals& totals = run.totals;
    const std::string card = ShownPath(source);
    const std::string folder = ShownPath(outFolder);
    // The count line comes last, for a script that reads the last line.
    if (totals.unreadable != 0) {
        PrintLine(card + ": " + UnreadableOnCardText(totals.unreadable, totals.unreadableAreas));
    }
    if (totals.startsNotWritten != 0) {
        PrintLine(card + ": " + StartsNotWrittenText(totals.startsNotWritten));
    }
    PrintLine(RescueSummary(totals, folder));
    if (totals.WriteFailed()) {
        PrintError("tamberlin-cli: " + folder + ": a file could not be written there: " +
                   ExplainIoFailure(totals.whyNotWritten) + "; the rescue stopped.\n");
    }
    const bool clean = !totals.WriteFailed() && !totals.stopped && totals.unreadable == 0 && !totals.Unfinished() &&
                       totals.startsNotWritten == 0;
    return clean && totals.Found() != 0 ? kAllSucceeded : kSomeFailed;
}

} // namespace tamberlin::cli
