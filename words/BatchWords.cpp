#include "words/BatchWords.h"

#include "core/files/Paths.h"

namespace tamberlin {

std::string ListedJpegResult(Outcome outcome, std::string_view jpegPath)
{
    if (outcome == Outcome::Created) {
        return std::string(kListedJpegDone);
    }
    if (outcome == Outcome::OutputExists) {
        return std::string(LastPathComponent(jpegPath)) + std::string(OutcomeText(outcome));
    }
    return std::string(OutcomeText(outcome));
}

std::string BatchSummary(int32_t jpegCount) { return std::to_string(jpegCount) + " Jpeg files created"; }

} // namespace tamberlin
