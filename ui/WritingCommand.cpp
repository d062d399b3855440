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

WritingResult RunWritingCommand(const WorkRunner& run, ui::FolderDialog& folders, std::string outputPath,
                                const WritingOperation& operation)
{
    Existing existing = Existing::Keep;
    for (;;) {
        std::optional<IoFailure> refused;
        Written written{Outcome::WriteError, outputPath};
        const std::string folder(SplitPath(outputPath).folder);
        const bool finished = run([&](FileSystem& fs) {
            // Known before the input is read: a card that takes no file
            // says so at once, not after a long scan.
            refused = WhyCannotWriteIn(fs, folder);
            if (refused && !RefusesEveryFile(*refused)) {
                refused.reset(); // the operation meets it and tells
            }
            if (!refused) {
                written = operation(fs, outputPath, existing);
            }
        });
        if (!finished) {
            return {WritingEnd::Stopped, {}, outputPath};
        }
        const std::string name(LastPathComponent(outputPath));
        if (refused) {
            folders.SetTitle("Choose a folder for " + name + ": " + ExplainIoFailure(*refused));
            if (!folders.Execute()) {
                return {WritingEnd::NoFolder, *refused, outputPath};
            }
            outputPath = JoinPath(TrimTrailingSeparators(folders.FolderName()), name);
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
