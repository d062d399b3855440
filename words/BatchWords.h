// What the batch extraction says of each file and of the whole: the batch
// window on its button and in its summary, the command line on its lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/Outcome.h"

namespace tamberlin {

// The word for a JPEG file created.
inline constexpr std::string_view kListedJpegDone = "DONE";

// What a file's extraction ended with: "DONE" for a JPEG file created,
// the JPEG file's name followed by " exists" for one kept, else the
// outcome's text.
std::string ListedJpegResult(Outcome outcome, std::string_view jpegPath);

// The count of JPEG files created: "5 Jpeg files created".
std::string BatchSummary(int32_t jpegCount);

} // namespace tamberlin
