// What a card rescue started from the main window needs besides the
// windows: the disk service that opens a card the user may not open, the
// rescue's progress turned into the panel's words, and the reasons a rescue
// did not start put as a user can act on them.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/Drives.h"
#include "core/files/FileSystem.h"
#include "core/Platform.h"
#include "operations/CardAccess.h"
#include "operations/rescue/RescueCard.h"
#include "ui/AppState.h"
#include "words/RescueWords.h"

// The removable cards the rescue window offers: the system's list, or the
// one the app's system gives.
std::vector<tamberlin::RemovableCard> ListCards(const AppSystem& system);

// How a card the user may not open is opened instead: the app's system's
// service, or the system's own, which asks for the password through the
// desktop's agent.
tamberlin::DiskServiceOpener DesktopDiskService(const AppSystem& system);

// The panel's two lines while a card is read: bytes read of the card's
// size with the time left, and the files found so far.
std::string RescueProgressText(uint64_t read, uint64_t size, size_t files, std::optional<std::chrono::seconds> left);
// What a rescued file is, in the summary's words.
std::string KindText(tamberlin::RescueKind kind);
// What to do with a file of a kind that is not yet a whole photo; empty
// for the others.
std::string NextStepText(tamberlin::RescueKind kind);
// The summary's line above its list: how many files were found and what
// became of them, and below, how the rescue ended.
std::string RescueOutcomeText(const tamberlin::RescueTotals& totals);

// Why the rescue of card into folder did not start (why: the system's
// reason, where it gave one), and what to do.
std::string RefusalText(tamberlin::RescueRefusal refusal, const tamberlin::IoFailure& why, const std::string& card,
                        const std::string& folder, const std::optional<tamberlin::DiskServiceCard>& service);

// The rescue's listener on the worker: each file kept for the summary,
// progress posted to the main window as the screen can show it, and the
// user's stop asked after every read.
class WindowRescue final : public tamberlin::RescueListener {
public:
    using Clock = std::chrono::steady_clock;
    // show runs on the GUI thread with the panel's text and the bar's position.
    explicit WindowRescue(std::function<void(const std::string& text, int percent)> show);

    void Rescued(const tamberlin::RescuedFile& file) override;
    void WriteFailed(uint64_t position, const tamberlin::IoFailure& why) override;
    void Progress(uint64_t read, uint64_t size, size_t files) override;
    bool StopRequested() override { return stop_; }

    // From any thread: end the rescue after the read in hand.
    void Stop() { stop_ = true; }
    // After the rescue: every file written, in the order written.
    std::vector<tamberlin::RescuedFile> Files() const;

private:
    std::function<void(const std::string&, int)> show_;
    Clock::time_point start_ = Clock::now();
    mutable std::mutex mutex_;
    std::vector<tamberlin::RescuedFile> files_;
    std::atomic<bool> stop_ = false;
};
