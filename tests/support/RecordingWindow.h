// A batch window that remembers everything the batch told it, in order.
#pragma once

#include <string>
#include <vector>

#include "operations/ExtractListedJpeg.h"

namespace tamberlin::test {

class RecordingWindow final : public BatchWindow {
public:
    void SetWindowCaption(const std::string& text) override { log.push_back("caption " + text); }
    void SetButtonCaption(const std::string& text) override { log.push_back("button " + text); }
    void Extracted(const BatchRecord& record, Outcome outcome) override
    {
        log.push_back("extracted " + record.ListResult);
        outcomes.push_back(outcome);
    }

    // The texts logged under one kind ("caption", "button", "extracted").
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
