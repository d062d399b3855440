#include "words/IoWords.h"

#include "core/Outcome.h"

namespace tamberlin {

std::string ExplainIoFailure(const IoFailure& failure)
{
    switch (failure.problem) {
    case IoProblem::ReadOnly:
        return "the disk is write-protected";
    case IoProblem::NoPermission:
        return "you have no permission to write there";
    case IoProblem::DiskFull:
        return "the disk is full";
    case IoProblem::FileTooLarge:
        return "the file is larger than this disk or this program may write";
    case IoProblem::DeviceFailed:
        return "the disk or card failed (a device error)";
    case IoProblem::FolderMissing:
        return "the folder does not exist";
    case IoProblem::WouldReplaceInput:
        return "it would have replaced the file being read";
    case IoProblem::InputChanged:
        return "the file changed while it was read";
    case IoProblem::NoFreeName:
        return "no free name was left for it";
    case IoProblem::Other:
        if (!failure.systemWords.empty()) {
            std::string words = failure.systemWords;
            if (words.size() > 1 && words[0] >= 'A' && words[0] <= 'Z' && !(words[1] >= 'A' && words[1] <= 'Z')) {
                words[0] = static_cast<char>(words[0] - 'A' + 'a');
            }
            return words;
        }
        break;
    case IoProblem::None:
        break;
    }
    return "the system gave no reason";
}

std::string ExplainIoFailureSentence(const IoFailure& failure) { return AsSentence(ExplainIoFailure(failure)); }

std::string AsSentence(std::string reason)
{
    if (!reason.empty() && reason[0] >= 'a' && reason[0] <= 'z') {
        reason[0] = static_cast<char>(reason[0] - 'a' + 'A');
    }
    if (!reason.empty() && reason.back() != '.') {
        reason += '.';
    }
    return reason;
}

std::string ExplainUnopened(Unopened why)
{
    switch (why) {
    case Unopened::Folder:
        return "it is a folder";
    case Unopened::NotAFile:
        return "it is a device or a pipe, not a file";
    case Unopened::NoPermission:
        return "you have no permission to read it";
    case Unopened::Missing:
        break;
    }
    return {};
}

std::string StatusWithReason(const JobRecord& job)
{
    const bool failedOnDisk =
        job.StatusText == OutcomeText(Outcome::ReadError) || job.StatusText == OutcomeText(Outcome::WriteError);
    return failedOnDisk ? job.StatusText + "\n" + ExplainIoFailureSentence(job.Why) : job.StatusText;
}

} // namespace tamberlin
