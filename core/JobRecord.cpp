#include "core/JobRecord.h"

#include "core/Paths.h"

namespace tamberlin {

void SetStatus(JobRecord& job, Outcome outcome)
{
    if (outcome == Outcome::Created) {
        ReportCreated(job);
        return;
    }
    job.StatusText.assign(OutcomeText(outcome));
}

void ReportCreated(JobRecord& job)
{
    job.OutputName = LastPathComponent(job.OutputPath);
    job.StatusText = job.OutputName;
    job.StatusText += OutcomeText(Outcome::Created);
}

} // namespace tamberlin
