#include "ui/WritingCommand.h"

#include <optional>

#include "core/files/Paths.h"
#include "ui/toolkit/Application.h"
#include "words/IoWords.h"

using namespace tamberlin;

std::string ReplaceQuestion(const std::string& path)
{
    return std::string(LastPathComponent(path)) + " already exists. Replace it?";
}

namespace {

// Asks folders for a folder that takes the file named, for why its own
// folder does not: the title says what it is for, the dialog why.
bool AskForAnotherFolder(ui::FolderDialog& folders, const std::string& name, const std::string& folder,
                         const IoFailure& why)
{
    folders.SetTitle("Choose a folder for " + name,
                     name + " cannot be written in " + folder + ": " + ExplainIoFailure(why) + ". Choose another folder.");
    return folders.Execute();
}

} // namespace

WritingResult RunWritingCommand(const WorkRunner& run, ui::FolderDialog& folders, std::string outputPath,
                                const WritingOperation& operation)
{
    Existing existing = Existing::Keep;
    for (;;) {
        std::optional<IoFailure> refused;
        Written written{Outcome::WriteError, outputPath};
        const std::string folder(SplitPath(outputPath).folder);
        const bool finished = run([&](FileSystem& fs) {
            written = operation(fs, outputPath, existing);
            // The input's own outcome stands; a file that could not be
            // written, or one kept that cannot be replaced there, asks for
            // another folder when the folder takes no file at all.
            if (written.outcome == Outcome::WriteError || written.outcome == Outcome::OutputExists) {
                refused = WhyCannotWriteIn(fs, folder);
                if (refused && !RefusesEveryFile(*refused)) {
                    refused.reset();
                }
            }
        });
        if (!finished && written.outcome != Outcome::Created) {
            return {WritingEnd::Stopped, {}, outputPath};
        }
        const std::string name(LastPathComponent(outputPath));
        if (refused) {
            if (!AskForAnotherFolder(folders, name, folder, *refused)) {
                return {WritingEnd::NoFolder, *refused, outputPath};
            }
            outputPath = JoinPath(TrimTrailingSeparators(folders.FolderName()), name);
            existing = Existing::Keep;
            continue;
        }
        outputPath = written.outputPath;
        if (written.outcome == Outcome::OutputExists && existing == Existing::Keep) {
            if (!ui::AskYesNo(ReplaceQuestion(outputPath), ui::Answer::No)) {
                return {WritingEnd::Declined, {}, outputPath};
            }
            existing = Existing::Replace;
            continue;
        }
        return {WritingEnd::Ran, {}, outputPath};
    }
}
