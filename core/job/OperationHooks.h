// The six ways in which the operations reach the user interface. The
// desktop program implements them on its windows; the command line and the
// tests use their own.
#pragma once

#include <cstdint>
#include <string>

#include "core/job/CameraInfoLocation.h"

namespace tamberlin {

class OperationHooks {
public:
    virtual ~OperationHooks() = default;
    virtual void ShowProgressPanel() = 0;
    virtual void HideProgressPanel() = 0;
    virtual void SetProgressCaption(const std::string& text) = 0;
    // A whole percentage, 0 to 100.
    virtual void SetProgress(int percent) = 0;
    // The result dialog's text; the dialog is not shown.
    virtual void SetResultText(const std::string& text) = 0;
    // Shows the failure dialog, which tells what camera information is
    // missing, and returns when the user has closed it.
    virtual void ShowFailureDialog(const CameraInfoProblem& problem) = 0;
};

// Hooks that show nothing, for the command line.
class QuietHooks : public OperationHooks {
public:
    void ShowProgressPanel() override {}
    void HideProgressPanel() override {}
    void SetProgressCaption(const std::string&) override {}
    void SetProgress(int) override {}
    void SetResultText(const std::string&) override {}
    void ShowFailureDialog(const CameraInfoProblem&) override {}
};

// Turns "done of total" into the percentage on the bar, and passes it to the
// hooks only when it changes: the bar would show the same, and a long copy
// would otherwise call the hook once per byte.
class ProgressMeter {
public:
    explicit ProgressMeter(OperationHooks& hooks) : hooks_(hooks) {}

    static int Percent(uint64_t done, uint64_t total);

    // The smallest amount past done at which the percentage moves on, rounded
    // up to a multiple of step; total when it never does. Work split there
    // shows every percentage that a byte-by-byte loop would show.
    static uint64_t NextChange(uint64_t done, uint64_t total, uint64_t step = 1);

    // The first report of a run always reaches the bar, so that a new run
    // starts from where it is and not from where the last one left it.
    void Report(uint64_t done, uint64_t total);

private:
    OperationHooks& hooks_;
    int last_ = -1;
};

} // namespace tamberlin
