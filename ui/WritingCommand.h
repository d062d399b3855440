// How a command of the desktop program that writes a file goes, with the
// user's say over it. The input's own outcome comes first: only when there
// is something to write and the output's folder takes no new file (a card
// whose lock switch is on, a read-only mount, a folder of someone else's)
// is the user asked for another folder, instead of being told "Write
// Error"; a file already at the output's name, in any letter case, is
// replaced only when the user agrees ("NAME.JPG already exists. Replace
// it?", No the default).
#pragma once

#include <functional>
#include <string>

#include "core/files/FileAccess.h"
#include "core/files/FileSystem.h"
#include "core/files/IoFailure.h"
#include "core/Outcome.h"
#include "ui/toolkit/OpenDialog.h"

enum class WritingEnd {
    Ran,      // the operation ran to its outcome: show it
    Declined, // a file was there and the user kept it: nothing to show
    NoFolder, // the folder takes no new file and the user chose no other: a Write Error for why
    Stopped,  // the user stopped the work before it wrote its file
};

struct WritingResult {
    WritingEnd end = WritingEnd::Ran;
    tamberlin::IoFailure why; // NoFolder: why the folder takes no file
    // Where the output went: the path written, or the file found there
    // (Ran, Declined); the path last asked for otherwise.
    std::string outputPath;
};

// What an operation tells after one try: its outcome, and the path it wrote
// or found (a file of the same name in another letter case).
struct Written {
    tamberlin::Outcome outcome = tamberlin::Outcome::WriteError;
    std::string outputPath;
};

// Runs the window's work on a worker, with its controls greyed; false when
// the user stopped it (it may have finished all the same).
using WorkRunner = std::function<bool(const std::function<void(tamberlin::FileSystem&)>&)>;

// Writes outputPath by operation, run through run, as often as the user's
// answers take: the path moves into the folder the user chooses, and takes
// the name of a file already there in another letter case (the operation
// finds it). The operation writes the path it is given, keeps or replaces
// such a file as told, and returns its outcome, OutputExists when it kept
// one, with the path it wrote or found. A run the user stopped ends the
// command, unless the file was written before the stop reached it.
using WritingOperation =
    std::function<Written(tamberlin::FileSystem&, const std::string& outputPath, tamberlin::Existing)>;
WritingResult RunWritingCommand(const WorkRunner& run, tamberlin::ui::FolderDialog& folders, std::string outputPath,
                                const WritingOperation& operation);

// The question asked before a file is replaced.
std::string ReplaceQuestion(const std::string& path);
