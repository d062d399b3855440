// The six ways in which the operations' job-record adapters reach the user
// interface. The desktop program implements them on its windows; the
// command line and the tests use their own.
#pragma once

#include "core/job/CameraInfoLocation.h"
#include "core/job/JobRecord.h"
#include "core/job/Progress.h"

namespace tamberlin {

class OperationHooks {
public:
    virtual ~OperationHooks() = default;
    virtual void ShowProgressPanel() = 0;
    virtual void HideProgressPanel() = 0;
    // The panel's caption names the phase that begins.
    virtual void SetProgressCaption(Phase phase) = 0;
    // A whole percentage, 0 to 100.
    virtual void SetProgress(int percent) = 0;
    // The result dialog's text, which tells job's outcome (and why, after a
    // Read Error or a Write Error); the dialog is not shown.
    virtual void SetResultText(const JobRecord& job) = 0;
    // Shows the failure dialog, which tells what camera information is
    // missing, and returns when the user has closed it.
    virtual void ShowFailureDialog(const CameraInfoProblem& problem) = 0;
};

// Hooks that show nothing, for the command line.
class QuietHooks : public OperationHooks {
public:
    void ShowProgressPanel() override {}
    void HideProgressPanel() override {}
    void SetProgressCaption(Phase) override {}
    void SetProgress(int) override {}
    void SetResultText(const JobRecord&) override {}
    void ShowFailureDialog(const CameraInfoProblem&) override {}
};

// An operation's progress on the hooks: the panel is shown with the first
// phase's caption, and each percentage goes to the bar. The adapter hides
// the panel afterwards when it was shown.
class HooksProgress final : public Progress {
public:
    explicit HooksProgress(OperationHooks& hooks) : hooks_(hooks) {}

    void Begin(Phase phase) override
    {
        if (!shown_) {
            hooks_.ShowProgressPanel();
            shown_ = true;
        }
        hooks_.SetProgressCaption(phase);
    }
    void Percent(int percent) override { hooks_.SetProgress(percent); }
    bool Shown() const { return shown_; }

private:
    OperationHooks& hooks_;
    bool shown_ = false;
};

} // namespace tamberlin
