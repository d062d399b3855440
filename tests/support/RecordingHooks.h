// Hooks that remember every call, so that tests can check what a user would
// have seen, in order.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/job/OperationHooks.h"
#include "words/IoWords.h"

namespace tamberlin::test {

class RecordingHooks final : public OperationHooks {
public:
    void ShowProgressPanel() override { Log("show panel"); }
    void HideProgressPanel() override { Log("hide panel"); }
    void SetProgressCaption(Phase phase) override
    {
        caption_ = phase == Phase::Scanning ? "Scanning" : "Copying";
        Log("caption " + caption_);
    }
    void SetProgress(int percent) override
    {
        progress.push_back(percent);
        progressDuring[caption_].push_back(percent);
    }
    void SetResultText(const JobRecord& job) override { Log("result " + StatusWithReason(job)); }
    void ShowFailureDialog(const CameraInfoProblem& problem) override
    {
        failure = problem;
        Log("failure dialog");
    }

    // Everything but progress, in order.
    std::vector<std::string> events;
    std::vector<int> progress;
    // The progress values set under each phase's caption ("Scanning",
    // "Copying").
    std::map<std::string, std::vector<int>> progressDuring;
    // What the failure dialog was told, last.
    CameraInfoProblem failure;

private:
    std::string caption_;
    void Log(std::string event) { events.push_back(std::move(event)); }
};

} // namespace tamberlin::test
