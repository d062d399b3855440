#include "core/JobRecord.h"

#include "core/Paths.h"

namespace tamberlin {

void SetStatus(JobRecord& job, std::string_view message) { job.StatusText.assign(message); }

void ReportCreated(JobRecord& job)
{
    job.OutputName = LastPathComponent(job.OutputPath);
    job.StatusText = job.OutputName;
    job.StatusText += Outcome::CreatedSuffix;
}

} // namespace tamberlin
