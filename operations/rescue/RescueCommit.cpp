#include "operations/rescue/RescueCommit.h"

#include <cstdio>

#include "core/files/Paths.h"

namespace tamberlin::rescue {

Committer::Committer(std::string folder, std::string prefix, bool background)
    : folder_(std::move(folder)), prefix_(std::move(prefix))
{
    if (background) {
        thread_ = std::thread([this] { Work(); });
    }
}

Committer::~Committer()
{
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void Committer::Add(std::unique_ptr<Output> output, RescuedFile file)
{
    if (!thread_.joinable()) {
        done_.push_back(CommitNow(*output, std::move(file)));
        return;
    }
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return todo_.size() < kQueued; });
    todo_.push_back({std::move(output), std::move(file)});
    changed_.notify_all();
}

std::vector<Committer::Result> Committer::Take(bool wait)
{
    std::unique_lock lock(mutex_);
    if (wait) {
        changed_.wait(lock, [this] { return todo_.empty() && !busy_; });
    }
    std::vector<Result> results(done_.begin(), done_.end());
    done_.clear();
    return results;
}

void Committer::Work()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return closing_ || !todo_.empty(); });
        if (todo_.empty()) {
            return;
        }
        Job job = std::move(todo_.front());
        todo_.pop_front();
        busy_ = true;
        lock.unlock();
        Result result = CommitNow(*job.output, std::move(job.file));
        job.output.reset();
        lock.lock();
        busy_ = false;
        done_.push_back(std::move(result));
        changed_.notify_all();
    }
}

Committer::Result Committer::CommitNow(Output& output, RescuedFile file)
{
    std::string stem, extension;
    if (!output.name.empty()) {
        const size_t dot = output.name.rfind('.');
        stem = output.name.substr(0, dot);
        extension = dot == std::string::npos ? "" : output.name.substr(dot);
    } else {
        char number[16];
        std::snprintf(number, sizeof number, "%04u", output.number);
        stem = prefix_ + number;
        extension = file.kind == RescueKind::PreviewOnly ? ".JPG" : ".X3F";
    }
    // A name that is taken gets a number added; the file there stays. One
    // that holds these very bytes is this file, from an earlier rescue: it
    // is not written again.
    for (unsigned attempt = 1; attempt < 10000; ++attempt) {
        file.name = stem;
        if (attempt > 1) {
            file.name += '-';
            file.name += std::to_string(attempt);
        }
        file.name += extension;
        const std::string path = JoinPath(folder_, file.name);
        if (output.out.SameBytesAs(path)) {
            output.out.Discard();
            file.alreadyThere = true;
            return {std::move(file), true, {}};
        }
        const NewFileCommit result = output.out.CommitNew(path);
        if (result == NewFileCommit::Committed) {
            return {std::move(file), true, {}};
        }
        if (result == NewFileCommit::Failed) {
            break;
        }
    }
    failed_ = true;
    const IoFailure why = output.out.Failed() ? output.out.Failure() : IoFailure{IoProblem::NoFreeName, {}};
    return {std::move(file), false, why};
}

} // namespace tamberlin::rescue
