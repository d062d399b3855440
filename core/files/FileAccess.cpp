#include "core/files/FileAccess.h"

#include "core/files/Paths.h"

namespace tamberlin {

uint64_t CopyBytes(InputFile& input, OutputFile& output, uint64_t count)
{
    uint64_t copied = 0;
    while (copied < count) {
        const std::span<uint8_t> room = output.Space(count - copied);
        if (room.empty()) {
            break;
        }
        const size_t got = input.Read(room.data(), room.size());
        output.Wrote(got);
        copied += got;
        if (got < room.size()) {
            break; // the end of the input, or a read that failed
        }
    }
    return copied;
}

std::optional<Outcome> FinishOutput(InputFile& input, OutputFile& output)
{
    if (input.Failed()) {
        output.Discard();
        return Outcome::ReadError;
    }
    if (!output.Finish()) {
        output.Discard();
        return Outcome::WriteError;
    }
    return std::nullopt;
}

std::optional<Outcome> CommitFinished(OutputFile& output, const std::string& path, Existing existing)
{
    if (existing == Existing::Replace) {
        return output.Commit() ? std::nullopt : std::optional(Outcome::WriteError);
    }
    switch (output.CommitNew(path)) {
    case NewFileCommit::Committed:
        return std::nullopt;
    case NewFileCommit::NameTaken:
        output.Discard();
        return Outcome::OutputExists;
    case NewFileCommit::Failed:
        break;
    }
    return Outcome::WriteError;
}

std::optional<Outcome> CommitOutput(InputFile& input, OutputFile& output, const std::string& path, Existing existing)
{
    if (const std::optional<Outcome> failure = FinishOutput(input, output)) {
        return failure;
    }
    return CommitFinished(output, path, existing);
}

std::optional<IoFailure> WhyCannotWriteIn(FileSystem& fs, const std::string& folder)
{
    OutputFile probe(fs);
    // The name is never taken: an output has its own name until committed.
    if (probe.OpenNew(
            JoinPath(folder.empty() ? std::string_view(".") : std::string_view(folder), ".tamberlin-probe"))) {
        probe.Discard();
        return std::nullopt;
    }
    return probe.Failure();
}

bool RefusesEveryFile(const IoFailure& failure)
{
    return failure.problem == IoProblem::ReadOnly || failure.problem == IoProblem::NoPermission;
}

IoFailure WhyFailed(Outcome outcome, const InputFile& input, const OutputFile& output)
{
    if (outcome == Outcome::ReadError) {
        return input.Failed() ? input.Failure() : IoFailure{IoProblem::InputChanged, {}};
    }
    if (outcome == Outcome::WriteError) {
        return output.Failure();
    }
    return {};
}

std::optional<Outcome> CommitOutput(InputFile& input, OutputFile& output)
{
    if (const std::optional<Outcome> failure = FinishOutput(input, output)) {
        return failure;
    }
    if (!output.Commit()) {
        return Outcome::WriteError;
    }
    return std::nullopt;
}

} // namespace tamberlin
