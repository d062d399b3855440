// The rescue's last stage: finished outputs put at free names in the output
// folder, in the order they were finished, on a thread of their own when
// asked, so that waiting for the disk to take each file overlaps reading
// the card. Internal to operations/.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "operations/rescue/RescueCard.h"
#include "operations/rescue/RescueOutput.h"

namespace tamberlin::rescue {

class Committer {
public:
    struct Result {
        RescuedFile file;
        bool committed = false;
        IoFailure why; // when not committed
    };

    // Outputs without a name of their own are named prefix, their number,
    // and ".X3F" or ".JPG".
    Committer(std::string folder, std::string prefix, bool background);
    ~Committer();
    Committer(const Committer&) = delete;
    Committer& operator=(const Committer&) = delete;

    // Takes a complete output; waits while a few are queued already, so
    // that a slow disk does not make memory grow.
    void Add(std::unique_ptr<Output> output, RescuedFile file);

    // What was committed since the last call, in order; with wait, once
    // everything added is.
    std::vector<Result> Take(bool wait);

    bool Failed() const { return failed_; }

private:
    static constexpr size_t kQueued = 4;

    struct Job {
        std::unique_ptr<Output> output;
        RescuedFile file;
    };

    void Work();
    Result CommitNow(Output& output, RescuedFile file);

    std::string folder_, prefix_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Job> todo_;
    std::deque<Result> done_;
    bool busy_ = false;
    bool closing_ = false;
    std::atomic<bool> failed_ = false;
};

} // namespace tamberlin::rescue
