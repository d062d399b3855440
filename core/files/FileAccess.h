// The file helpers every operation uses: an input read as a byte stream with
// a position (InputFile.h), an output that appears only when complete
// (OutputFile.h), and what goes on between them: the one copy, the end of
// an output, and why it failed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/files/FileSystem.h"
#include "core/files/InputFile.h"
#include "core/files/IoFailure.h"
#include "core/files/OutputFile.h"
#include "core/Outcome.h"

namespace tamberlin {

// Copies count bytes from the input's current position to the output. It
// never invents bytes: when the input ends (or fails) first, the copy stops
// there. Returns the number of bytes copied; the input's position advances
// by it.
uint64_t CopyBytes(InputFile& input, OutputFile& output, uint64_t count);

// The end of the writing of an output read from input: the failure
// (ReadError, WriteError) after which the output was dropped, or nothing
// when it is finished (OutputFile::Finish) and ready to be committed.
std::optional<Outcome> FinishOutput(InputFile& input, OutputFile& output);

// The usual end of an operation that wrote a file: commits the output unless
// a read or write failed. Returns the failure (ReadError, WriteError), or
// nothing when the output is in place.
std::optional<Outcome> CommitOutput(InputFile& input, OutputFile& output);

// What an operation does with a file already at the name of its output.
enum class Existing {
    Keep,    // leave it as it is and write nothing: OutputExists
    Replace, // replace it, atomically, once the new file is complete
};

// Commits an output written in full (FinishOutput) at path: with Keep, put
// in place only where nothing is at path at that moment. Nothing when it is
// in place; else OutputExists or WriteError, and it was dropped.
std::optional<Outcome> CommitFinished(OutputFile& output, const std::string& path, Existing existing);

// CommitOutput for an output at path, as CommitFinished commits it.
std::optional<Outcome> CommitOutput(InputFile& input, OutputFile& output, const std::string& path, Existing existing);

// Why no new file can be made in folder: one is started there and dropped,
// which leaves nothing behind. Nothing when one can. Asked before a long
// read, so that a card whose lock switch is on is known at once.
std::optional<IoFailure> WhyCannotWriteIn(FileSystem& fs, const std::string& folder);

// Whether failure means the folder takes no new file at all (a read-only
// card or mount, no permission): another folder is then the way out.
bool RefusesEveryFile(const IoFailure& failure);

// Why an operation that read input and wrote output ended with outcome: for
// a ReadError the input's failure, for a WriteError the output's.
IoFailure WhyFailed(Outcome outcome, const InputFile& input, const OutputFile& output);

} // namespace tamberlin
