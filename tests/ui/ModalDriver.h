// Answers the modal windows a command opens, in the order a test expects
// them, as a user would. A window that was not expected is closed and
// recorded, and a test whose windows never come fails after a while instead
// of hanging.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "ui/toolkit/Background.h"
#include "ui/toolkit/Testing.h"

namespace tamberlin::test {

class ModalDriver {
public:
    using ModalWindow = ui::testing::ModalWindow;
    using Answer = std::function<void(ModalWindow& window)>;

    // Gives up on windows still up after patienceMs.
    explicit ModalDriver(int patienceMs = kPatienceMs)
    {
        ui::testing::SetModalWatcher([this](ModalWindow& window) { Arrived(window); });
        watchdog_.Start(patienceMs, [this] { GiveUp(); });
    }
    ~ModalDriver() { ui::testing::SetModalWatcher(nullptr); }
    ModalDriver(const ModalDriver&) = delete;
    ModalDriver& operator=(const ModalDriver&) = delete;

    // The next modal window must be the form of this name, or the message
    // box of this title; answer acts on it and should close it.
    void Expect(const std::string& name, Answer answer) { expected_.push_back({name, std::move(answer)}); }

    // What went wrong: empty when every expected window came, and no other.
    std::string Problems() const
    {
        std::string problems = problems_;
        for (const auto& step : expected_) {
            problems += "never shown: " + step.name + "; ";
        }
        return problems;
    }

    static Answer Press(ui::ModalResult result)
    {
        return [result](ModalWindow& window) { window.Answer(result); };
    }

private:
    static constexpr int kPatienceMs = 20000;

    struct Step {
        std::string name;
        Answer answer;
    };

    void Arrived(ModalWindow& window)
    {
        if (expected_.empty() || expected_.front().name != window.Name()) {
            problems_ += "unexpected window: " + window.Name() + "; ";
            window.Answer(ui::ModalResult::Cancel);
            return;
        }
        Step step = std::move(expected_.front());
        expected_.pop_front();
        step.answer(window);
    }

    void GiveUp()
    {
        // A window that does not close when answered (its handler is still
        // running) is left after a few tries, not asked forever.
        for (int tries = 0; tries < 10; ++tries) {
            ModalWindow* window = ui::testing::ActiveModal();
            if (window == nullptr) {
                return;
            }
            problems_ += "gave up waiting; closing " + window->Name() + "; ";
            window->Answer(ui::ModalResult::Cancel);
            ui::testing::ProcessEvents();
        }
    }

    std::deque<Step> expected_;
    std::string problems_;
    ui::Timer watchdog_;
};

} // namespace tamberlin::test
