#include "ui/RescueWork.h"

#include <cstdio>
#include <tuple>

#include "ui/toolkit/Background.h"
#include "words/CardWords.h"
#include "words/IoWords.h"
#include "words/RescueWords.h"

using namespace tamberlin;

namespace {

// Until this much of the card is read, and for this long, the rate is not
// yet the card's: the first reads come from the reader's cache.
constexpr auto kEstimateAfter = std::chrono::seconds(3);

const int kProgressKey = 0;

} // namespace

std::vector<RemovableCard> ListCards(const AppSystem& system)
{
    return system.cardLister ? system.cardLister() : ListRemovableCards();
}

DiskServiceOpener DesktopDiskService(const AppSystem& system)
{
    if (system.diskService) {
        return system.diskService;
    }
    return [](const std::string& device) { return OpenCardThroughDiskService(device, PasswordPrompt::Desktop); };
}

std::string RescueProgressText(uint64_t read, uint64_t size, size_t files, std::optional<std::chrono::seconds> left)
{
    std::string first = ShortSize(read) + " of " + ShortSize(size) + " read";
    if (left) {
        const long long seconds = left->count();
        if (seconds < 60) {
            first += ", less than a minute left";
        } else if (seconds < 90 * 60) {
            const long long minutes = (seconds + 30) / 60;
            first += ", about " + std::to_string(minutes) + (minutes == 1 ? " minute left" : " minutes left");
        } else {
            const long long hours = (seconds + 1800) / 3600;
            first += ", about " + std::to_string(hours) + (hours == 1 ? " hour left" : " hours left");
        }
    }
    return first + "\n" + std::to_string(files) + (files == 1 ? " file found" : " files found");
}

std::string KindText(RescueKind kind) { return ShownKind(kind); }

std::string NextStepText(RescueKind kind)
{
    switch (kind) {
    case RescueKind::HeaderLost:
        return "rescue again with a good photo from the same camera";
    case RescueKind::NotRestored:
        return "Acquire > Camera info on a good photo, then File > Restore";
    default:
        return {};
    }
}

namespace {

// What of the files written still needs the user, for the heading's
// count: ", 1 needs a good photo of its camera".
std::string NeedsText(const KindCounts& written)
{
    std::string text;
    for (const auto& [kind, one, more] :
         {std::tuple{RescueKind::HeaderLost, " needs a good photo of its camera", " need a good photo of their camera"},
          std::tuple{RescueKind::NotRestored, " needs camera info", " need camera info"}}) {
        if (const size_t count = written[kind]; count != 0) {
            text += ", " + std::to_string(count) + (count == 1 ? one : more);
        }
    }
    return text;
}

} // namespace

std::string RescueOutcomeText(const RescueTotals& totals)
{
    std::string text;
    if (totals.Found() == 0) {
        text = "No photos were found.";
    } else if (totals.Found() == totals.Files()) {
        text = std::to_string(totals.Files()) + (totals.Files() == 1 ? " file rescued" : " files rescued") +
               NeedsText(totals.written) + ".";
    } else {
        // "7 files found: 3 rescued, 1 already in the folder, 3 could not be written."
        text = std::to_string(totals.Found()) + (totals.Found() == 1 ? " file found: " : " files found: ");
        std::string parts;
        for (const auto& [count, what] :
             {std::pair{totals.Files(), " rescued"}, std::pair{totals.alreadyThere, " already in the folder"},
              std::pair{totals.notWritten, " could not be written"}}) {
            if (count != 0) {
                parts += (parts.empty() ? "" : ", ") + std::to_string(count) + what;
            }
        }
        text += parts + ".";
    }
    if (totals.stopped) {
        text += "\nStopped: the files listed are complete; nothing half-written was left.";
    } else if (totals.WriteFailed()) {
        text += "\nThe rescue stopped there: " + ExplainIoFailure(totals.whyNotWritten) +
                ". Make room, or choose another folder, and rescue again.";
    } else if (totals.unreadable != 0) {
        text += "\nOn the card, " + UnreadableOnCardText(totals.unreadable, totals.unreadableAreas) + ".";
    }
    if (totals.startsNotWritten != 0 && !totals.stopped && !totals.WriteFailed()) {
        text += "\n" + StartsNotWrittenText(totals.startsNotWritten) + ".";
    }
    return text;
}

std::string RefusalText(RescueRefusal refusal, const IoFailure& why, const std::string& card, const std::string& folder,
                        const std::optional<DiskServiceCard>& service)
{
    const std::string asAdministrator = HowToReadAsAdministrator(card, folder);
    const std::string orImage =
        ", or make an image of the card first (ddrescue) and rescue the image: that also spares a failing card.";
    switch (refusal) {
    case RescueRefusal::CardMissing:
        return card + " is not there. Is the card still in its reader?";
    case RescueRefusal::CardNotAllowed:
        if (!service) {
            return "You may not read " + card + ". To rescue it, " + asAdministrator + ".";
        }
        if (service->failure == DiskServiceFailure::NoService) {
            return "Only an administrator may read " + card +
                   ", and there is no disk service here to ask for access. To rescue it, " + asAdministrator + orImage;
        }
        if (service->failure == DiskServiceFailure::Refused) {
            return "Reading " + card + " was not allowed" + (service->reason.empty() ? "" : ": " + service->reason) +
                   ". To rescue it without the disk service, " + asAdministrator + orImage;
        }
        return "The disk service could not open " + card + (service->reason.empty() ? "" : ": " + service->reason) +
               ". To rescue it, " + asAdministrator + orImage;
    case RescueRefusal::NotACard:
        return card + " is neither a card nor a card image.";
    case RescueRefusal::FolderOnCard:
        return folder + " lies on the card being rescued: writing there could destroy what is left on it. Choose "
                        "a folder on another disk.";
    case RescueRefusal::LikeNotUsable:
        return "The photo given to lend its header is not an X3F photo with a header.";
    case RescueRefusal::FolderNotMade:
        return folder + " could not be made: " + ExplainIoFailure(why) + ". Choose another folder.";
    case RescueRefusal::FolderRefuses:
        return "Nothing can be written in " + folder + ": " + ExplainIoFailure(why) + ". Choose another folder.";
    }
    return {};
}

WindowRescue::WindowRescue(std::function<void(const std::string&, int)> show) : show_(std::move(show)) {}

void WindowRescue::Rescued(const RescuedFile& file)
{
    std::lock_guard lock(mutex_);
    files_.push_back(file);
}

// The summary tells how many could not be written, and why.
void WindowRescue::WriteFailed(uint64_t, const IoFailure&) {}

void WindowRescue::Progress(uint64_t read, uint64_t size, size_t files)
{
    std::optional<std::chrono::seconds> left;
    const auto elapsed = Clock::now() - start_;
    if (elapsed >= kEstimateAfter && read > 0 && read < size) {
        const double rest = static_cast<double>(size - read) / static_cast<double>(read);
        left = std::chrono::duration_cast<std::chrono::seconds>(elapsed * rest);
    }
    const int percent = size == 0 ? 100 : static_cast<int>(static_cast<double>(read) * 100 / static_cast<double>(size));
    ui::PostToGui([show = show_, text = RescueProgressText(read, size, files, left), percent] { show(text, percent); },
                  &kProgressKey);
}

std::vector<RescuedFile> WindowRescue::Files() const
{
    std::lock_guard lock(mutex_);
    return files_;
}
