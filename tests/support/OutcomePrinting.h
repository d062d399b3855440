// GoogleTest shows an outcome by its text, not its number.
#pragma once

#include <ostream>

#include "core/Outcome.h"

namespace tamberlin {

inline void PrintTo(Outcome outcome, std::ostream* out) { *out << '"' << OutcomeText(outcome) << '"'; }

} // namespace tamberlin
