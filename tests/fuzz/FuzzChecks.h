// What both fuzz targets check beyond "it did not crash": the outcome is the
// model's, its text is the outcome's, what was written follows from the
// input, and a failure leaves no new file and the earlier one as it was.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "core/job/JobRecord.h"
#include "core/Outcome.h"
#include "support/FaultyFileSystem.h"
#include "support/MemoryFileSystem.h"
#include "support/X3FBuilder.h"

namespace tamberlin::fuzz {

using test::Bytes;
using test::Faults;
using test::MemoryFileSystem;

// A broken invariant is a finding: say which, and stop so that libFuzzer
// keeps the input.
inline void Check(bool holds, const char* what, const std::string& detail = {})
{
    if (!holds) {
        std::fprintf(stderr, "invariant broken: %s %s\n", what, detail.c_str());
        std::abort();
    }
}

inline std::string Said(Outcome outcome) { return "\"" + std::string(OutcomeText(outcome)) + "\""; }

// The status text an operation must leave for its outcome; createdText is
// the one "<name> created" text it may end with.
inline void CheckStatusText(const JobRecord& job, Outcome outcome, const std::string& createdText,
                            const char* operation)
{
    const std::string expected = outcome == Outcome::Created ? createdText : std::string(OutcomeText(outcome));
    Check(job.StatusText == expected, operation, "left \"" + job.StatusText + "\" for " + Said(outcome));
}

// One fault for the second run of an operation, chosen from the input so
// that a crash reproduces from the input alone.
struct ChosenFault {
    std::optional<Faults> faults;
    Outcome outcome = Outcome::ReadError; // what the operation must say when it meets it
};

inline ChosenFault ChooseFault(const uint8_t* data, size_t size)
{
    uint64_t hash = 1469598103934665603ull;
    for (size_t i = 0; i < size; ++i) {
        hash = (hash ^ data[i]) * 1099511628211ull;
    }
    const uint64_t at = (hash >> 8) % (size + 64);
    switch (hash % 6) {
    case 0:
        return {Faults::ReadFailsAt(at), Outcome::ReadError};
    case 1:
        return {Faults::WriteFailsAt(at), Outcome::WriteError};
    case 2:
        return {Faults::CreateFails(), Outcome::WriteError};
    case 3:
        return {Faults::CommitFails(), Outcome::WriteError};
    case 4:
        return {Faults::SyncFails(), Outcome::WriteError};
    default:
        return {std::nullopt, Outcome::ReadError};
    }
}

// The file at path after an operation: absent when expected is nullopt,
// else exactly expected.
inline void CheckOutput(const MemoryFileSystem& fs, const std::string& path, const std::optional<Bytes>& expected,
                        const char* operation)
{
    Check(fs.Has(path) == expected.has_value(), operation,
          expected ? "wrote nothing where a file was due" : "wrote a file on failure");
    if (expected) {
        Check(fs.Get(path) == *expected, operation, "wrote other bytes than the input gives");
    }
}

// An earlier output that a failed run must leave as it was.
inline const Bytes& EarlierOutput()
{
    static const Bytes earlier = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};
    return earlier;
}

// After the same operation ran on a faulty copy of the files (with the
// earlier output at path): either the fault was never met and the outcome
// and output are the clean run's, or the operation says so, and the earlier
// output is untouched.
inline void CheckFaultyRun(const MemoryFileSystem& fs, const std::string& path, Outcome outcome, Outcome clean,
                           const std::optional<Bytes>& cleanOutput, const ChosenFault& fault, const char* operation)
{
    if (outcome == clean) {
        Check(fs.Get(path) == (cleanOutput ? *cleanOutput : EarlierOutput()), operation,
              "the fault changed the output but not the outcome");
        return;
    }
    Check(outcome == fault.outcome, operation, "met a fault and said " + Said(outcome));
    // A read fault may come before whatever made the clean run fail; the
    // output is opened only once everything that can fail early has passed.
    Check(fault.outcome == Outcome::ReadError || cleanOutput.has_value(), operation,
          "a write fault changed the outcome of a run that writes nothing");
    Check(fs.Get(path) == EarlierOutput(), operation, "a failed run changed the earlier output");
}

} // namespace tamberlin::fuzz
