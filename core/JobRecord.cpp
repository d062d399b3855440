#include "core/JobRecord.h"

namespace tamberlin {

void SetStatus(JobRecord& job, std::string_view message) { job.StatusText.assign(message); }

std::string LastPathComponent(std::string_view path)
{
    const auto separator = path.find_last_of(kPathSeparators);
    return std::string(separator == std::string_view::npos ? path : path.substr(separator + 1));
}

void ReportCreated(JobRecord& job)
{
    job.OutputName = LastPathComponent(job.OutputPath);
    job.StatusText = job.OutputName;
    job.StatusText += Outcome::CreatedSuffix;
}

} // namespace tamberlin
