// The card rescue run on a card image in memory, as the rescue's tests
// share it: every file it reports, in card order, and what it wrote.
#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "operations/rescue/RescueCard.h"
#include "support/CardImage.h"
#include "support/FaultyFileSystem.h"
#include "support/MemoryFileSystem.h"

namespace tamberlin::test {

const std::string kCard = "/card.img";
const std::string kOut = "/photos";
const std::string kCamf = "/data/X3F.CMF";

class RecordingRescue final : public RescueListener {
public:
    void Rescued(const RescuedFile& file) override { files.push_back(file); }
    void WriteFailed(uint64_t position, const IoFailure& why) override
    {
        failedAt.push_back(position);
        whys.push_back(why.problem);
    }
    void NotJoined(uint64_t position, size_t fits) override { notJoined.push_back({position, fits}); }
    std::vector<RescuedFile> files;
    std::vector<uint64_t> failedAt;
    std::vector<IoProblem> whys;
    std::vector<std::pair<uint64_t, size_t>> notJoined;
};

struct Rescued {
    RescueRun run;
    std::vector<RescuedFile> files;
    std::vector<uint64_t> failedAt;
    std::vector<IoProblem> whys;
    std::vector<std::pair<uint64_t, size_t>> notJoined;
    MemoryFileSystem* fs = nullptr;

    const Bytes& Output(size_t i) const { return fs->Get(kOut + "/" + files.at(i).name); }
};

class RescueCardTest : public ::testing::Test {
protected:
    // Rescues the card in memory, through faults when given, or through a
    // file system over memory.
    Rescued Run(const Bytes& card, std::optional<Faults> faults = std::nullopt, FileSystem* through = nullptr)
    {
        memory.Put(kCard, card);
        RecordingRescue listener;
        RescueSettings settings;
        settings.outFolder = kOut;
        settings.camfFile = kCamf;
        settings.likeFile = like;
        settings.camfByModel = camfByModel;
        Rescued result;
        if (faults) {
            FaultyFileSystem faulty(memory, *faults);
            result.run = Rescue(kCard, settings, listener, faulty);
            failedReads = faulty.FailedReads();
            reads = faulty.Reads();
        } else {
            result.run = Rescue(kCard, settings, listener, through != nullptr ? *through : memory);
        }
        result.files = listener.files;
        // Pieces without a directory are written at the card's end, in
        // case a directory further on joins them: in card order here.
        std::stable_sort(result.files.begin(), result.files.end(),
                         [](const RescuedFile& x, const RescuedFile& y) { return x.position < y.position; });
        result.failedAt = listener.failedAt;
        result.whys = listener.whys;
        result.notJoined = listener.notJoined;
        result.fs = &memory;
        EXPECT_EQ(memory.Get(kCard), card) << "the card was written";
        return result;
    }

    // The names in the output folder: only the outputs, nothing left behind.
    std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        for (const FolderEntry& entry : memory.ListFolder(kOut).entries) {
            names.push_back(entry.Name);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    MemoryFileSystem memory;
    std::string like;
    bool camfByModel = false;
    size_t failedReads = 0;
    size_t reads = 0;
};

} // namespace tamberlin::test
