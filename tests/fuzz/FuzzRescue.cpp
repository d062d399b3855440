// The card rescue on hostile card bytes. The fuzz input's first byte chooses
// the setting: bit 0 gives a camera-info file, bit 1 makes the sectors named
// by the next byte unreadable (one bit for each sixteenth of the card), bits
// 2 and 3 a sector size of 512 << (0..3), bit 4 gives a good photo to take
// headers from. The rest is the card.
//
// Beyond not crashing: the card is never written, nothing is written outside
// the output folder, every file the rescue reports is there and no other,
// and what it says of each holds: a whole file is the card's bytes at its
// place (zeros where the card could not be read), a preview too (and
// starts as a JPEG does), and a
// restored or rebuilt file has a directory that lists only sections inside
// it, and a rebuilt one begins with the card's bytes at its place. Names
// taken from the card's file table stay inside the output folder.
#include <algorithm>

#include "core/x3f/X3FContainer.h"
#include "core/x3f/X3FRules.h"
#include "fuzz/FuzzChecks.h"
#include "operations/rescue/RescueCard.h"
#include "support/CameraFile.h"

namespace tamberlin::fuzz {
namespace {

const std::string kCard = "/card.img";
const std::string kOut = "/out";
const std::string kCamf = "/data/X3F.CMF";
const std::string kLike = "/data/GOOD.X3F";

class Listener final : public RescueListener {
public:
    void Rescued(const RescuedFile& file) override { files.push_back(file); }
    void WriteFailed(uint64_t, const IoFailure&) override { Check(false, "rescue", "a write failed in memory"); }
    std::vector<RescuedFile> files;
};

bool Inside(const DirectoryEntry& entry, InputFile& file)
{
    Check(uint64_t{entry.Offset} + entry.Length <= file.Size(), "rescue",
          "a restored file lists a section past its end");
    return false;
}

} // namespace
} // namespace tamberlin::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace tamberlin;
    using namespace tamberlin::fuzz;
    if (size < 2) {
        return 0;
    }
    const uint8_t setting = data[0];
    const uint8_t badMask = data[1];
    const Bytes card(data + 2, data + size);

    MemoryFileSystem memory;
    memory.Put(kCard, card);
    if ((setting & 1) != 0) {
        memory.Put(kCamf, test::MakeCameraFile().Camf());
    }
    const test::CameraFile good = test::MakeCameraFile();
    if ((setting & 16) != 0) {
        memory.Put(kLike, good.bytes);
    }
    test::Faults faults;
    faults.onlyFile = kCard; // the camera-info file reads
    faults.sectorSize = 512u << ((setting >> 2) & 3);
    Bytes seen = card; // the card as the rescue can read it
    if ((setting & 2) != 0) {
        const uint64_t sixteenth = std::max<uint64_t>(card.size() / 16, 1);
        for (unsigned bit = 0; bit < 8; ++bit) {
            if ((badMask >> bit) & 1) {
                const uint64_t at = sixteenth * (2 * bit + 1);
                faults.badRanges.push_back({at, at + 1});
                const uint64_t sector = faults.sectorSize;
                const uint64_t from = at / sector * sector;
                for (uint64_t i = from; i < std::min<uint64_t>(from + sector, seen.size()); ++i) {
                    seen[i] = 0;
                }
            }
        }
    }
    test::FaultyFileSystem fs(memory, faults);
    Listener listener;
    RescueSettings settings;
    settings.outFolder = kOut;
    settings.camfFile = kCamf;
    settings.likeFile = (setting & 16) != 0 ? kLike : "";
    const RescueRun run = Rescue(kCard, settings, listener, fs);
    Check(!run.refused, "rescue", "refused a card in memory");
    Check(memory.Get(kCard) == card, "card", "the card was written");
    Check(run.totals.Found() == listener.files.size(), "rescue", "the totals do not count the lines");

    // A file already there is one written earlier in the same rescue: two
    // copies of a photo that the file table names alike.
    const size_t inputs = 1 + ((setting & 1) != 0 ? 1 : 0) + ((setting & 16) != 0 ? 1 : 0);
    Check(memory.FileCount() == inputs + run.totals.Files(), "rescue", "wrote a file it did not report");
    for (const RescuedFile& file : listener.files) {
        Check(!file.name.empty() && file.name.find_first_of("/\\") == std::string::npos && file.name != "." &&
                  file.name != "..",
              "rescue", "the name " + file.name + " leads out of the output folder");
        const std::string path = kOut + "/" + file.name;
        Check(memory.Has(path), "rescue", "reported " + file.name + " and did not write it");
        const Bytes& bytes = memory.Get(path);
        const uint64_t from = file.position + (file.kind == RescueKind::PreviewOnly ? ImageHeaderSize : 0);
        switch (file.kind) {
        case RescueKind::HeaderTaken:
        case RescueKind::HeaderLost: {
            // Only the lent header, bytes the card holds wiped (zeros, or
            // erased flash) and the identifiers of sections that began in
            // the run lost at its start (put back as its directory lists
            // them) may differ from the card.
            const size_t header = file.kind == RescueKind::HeaderTaken ? good.preview : 0;
            const auto identifier = [&](size_t i) {
                const size_t at = i / 4 * 4;
                return i < LongestHeader + file.wipedAfterHeader && at + 4 <= bytes.size() && bytes[at] == 'S' &&
                       bytes[at + 1] == 'E' && bytes[at + 2] == 'C';
            };
            bool kept = file.position + bytes.size() <= seen.size();
            for (size_t i = header; kept && i < bytes.size(); ++i) {
                const uint8_t card = seen[file.position + i];
                kept = bytes[i] == card || card == 0 || card == 0xFF || identifier(i);
            }
            Check(kept, "rescue", file.name + " changed more of the card's bytes than its header and what was wiped");
            break;
        }
        case RescueKind::PreviewOnly:
            Check(bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF, "rescue",
                  file.name + " is a preview that does not start as a JPEG does");
            [[fallthrough]];
        case RescueKind::Whole:
        case RescueKind::NotRestored:
            Check(from + bytes.size() <= seen.size() &&
                      std::equal(bytes.begin(), bytes.end(), seen.begin() + static_cast<std::ptrdiff_t>(from)),
                  "rescue", file.name + " is not the card's bytes at its place");
            break;
        case RescueKind::Rebuilt:
        case RescueKind::RebuiltUnsure: {
            const size_t start = std::min<size_t>(bytes.size(), 512);
            Check(file.position + start <= seen.size() &&
                      std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(start),
                                 seen.begin() + static_cast<std::ptrdiff_t>(file.position)),
                  "rescue", file.name + " does not begin with the card's bytes at its place");
            InputFile rebuilt(memory);
            Check(!WalkDirectory(rebuilt, path, Inside).Status, "rescue", file.name + " has no directory to walk");
            break;
        }
        case RescueKind::Restored: {
            InputFile restored(memory);
            const WalkResult walk = WalkDirectory(restored, path, Inside);
            Check(!walk.Status, "rescue", file.name + " has no directory to walk");
            break;
        }
        }
    }
    return 0;
}
