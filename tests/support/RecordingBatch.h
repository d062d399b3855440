// A batch listener that remembers everything the batch told it, in order,
// in the words the front-ends give each outcome.
#pragma once

#include <string>
#include <vector>

#include "operations/ExtractListedJpeg.h"
#include "words/BatchWords.h"

namespace tamberlin::test {

class RecordingBatch {
public:
    // Handed to a batch as its events: what it tells lands in log.
    operator BatchEvents()
    {
        return {[this](const std::string& source) { Started(source); },
                [this](const BatchRecord& record, Outcome outcome) { Ended(record, outcome); }};
    }
    void Started(const std::string& source) { log.push_back("started " + source); }
    void Ended(const BatchRecord& record, Outcome outcome)
    {
        log.push_back("ended " + ListedJpegResult(outcome, record.ListJpegPath));
        outcomes.push_back(outcome);
    }

    // The texts logged under one kind ("started", "ended").
    std::vector<std::string> Logged(const std::string& kind) const
    {
        std::vector<std::string> texts;
        for (const std::string& entry : log) {
            if (entry.compare(0, kind.size() + 1, kind + " ") == 0) {
                texts.push_back(entry.substr(kind.size() + 1));
            }
        }
        return texts;
    }

    std::vector<std::string> log;
    std::vector<Outcome> outcomes; // of each file extracted, in order
};

} // namespace tamberlin::test
