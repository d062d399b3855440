#include "core/job/JobRecord.h"

#include "core/files/Paths.h"

namespace tamberlin {

namespace {

void ReportNamed(JobRecord& job, Outcome outcome)
{
    job.OutputName = LastPathComponent(job.OutputPath);
    job.StatusText = job.OutputName;
    job.StatusText += OutcomeText(outcome);
}

} // namespace

void SetStatus(JobRecord& job, Outcome outcome, IoFailure why)
{
    job.Why = outcome == Outcome::ReadError || outcome == Outcome::WriteError ? std::move(why) : IoFailure{};
    if (outcome == Outcome::Created || outcome == Outcome::OutputExists) {
        ReportNamed(job, outcome);
        return;
    }
    job.StatusText.assign(OutcomeText(outcome));
}

void ReportCreated(JobRecord& job) { ReportNamed(job, Outcome::Created); }

} // namespace tamberlin
