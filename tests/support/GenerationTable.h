// Every command on a photo of every camera generation, as a user meets
// them: acquire, restore (whole, its camera information lost, cut short),
// extract, and the card rescue (a deleted photo, a live one, one whose end
// another photo overwrote, one whose first sector cannot be read, with a
// good photo of the camera given). Each row says in a few words what
// happened, so that the table reads as the README's, and keeps the files
// the commands wrote, for exiftool to read.
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "core/files/Paths.h"
#include "core/job/JobRecord.h"
#include "core/job/Progress.h"
#include "operations/AcquireCamf.h"
#include "operations/ExtractJpeg.h"
#include "operations/RestoreX3F.h"
#include "support/CameraGenerations.h"
#include "support/RescueFixture.h"
#include "words/RescueWords.h"

namespace tamberlin::test {

// The table's columns.
enum Column { Acquire, RestoreWhole, RestoreCamfLost, RestoreCut, Extract, Deleted, Live, EndLost, Like, kColumns };

inline constexpr const char* kColumnNames[kColumns] = {
    "acquire",         "restore whole", "restore, camera info lost", "restore cut", "extract",
    "rescue, deleted", "rescue, live",  "rescue, end lost",          "--like",
};

// A file a command wrote, and what exiftool must find in it.
struct WrittenFile {
    std::string path;  // in the memory file system
    std::string model; // the Model exiftool must read; empty: none is asked for
    // A JPEG: the preview exiftool extracts from this X3F file, byte for byte.
    std::string previewOf;
};

struct GenerationRow {
    std::string cells[kColumns];
    std::vector<WrittenFile> written;
};

inline const std::string kStore = "/data/X3F.CMF";

// Each generation's good photo, saved in turn as the camera-info file (the
// last is the sd Quattro H's), each model's kept apart.
inline std::map<std::string, std::string> AcquireEvery(MemoryFileSystem& fs)
{
    std::map<std::string, std::string> cells;
    for (const CameraGeneration& g : Generations()) {
        const std::string good = std::string("/good/") + g.name + ".X3F";
        fs.Put(good, MakeGenerationFile(g, 1).bytes);
        JobRecord job;
        job.InputPath = good;
        job.OutputPath = kStore;
        const AcquireResult result = AcquireCamf(job, fs, true);
        cells[g.name] = job.StatusText + (result.outcome == Outcome::CameraInfoExtracted
                                              ? " (" + (result.model.empty() ? "no camera named" : result.model) + ")"
                                              : "");
    }
    return cells;
}

// Whose camera information a restored file holds: its own, as the photo
// held it, the camera's saved one, or another.
inline std::string CameraInfoIn(const Bytes& restored, const Bytes& own, const Bytes& saved)
{
    const auto holds = [&](const Bytes& part) {
        return !part.empty() &&
               std::search(restored.begin(), restored.end(), part.begin(), part.end()) != restored.end();
    };
    return holds(own)     ? "its own camera info kept"
           : holds(saved) ? "its camera's info spliced"
                          : "another camera's info spliced";
}

// What a restore of input did, in a few words; the output, when written,
// is among row's files. own: the photo's camera information section.
inline std::string RestoreCell(const CameraGeneration& g, const Bytes& input, const Bytes& own, const std::string& name,
                               MemoryFileSystem& fs, GenerationRow& row, bool whole = false)
{
    const std::string in = "/raw/" + name + ".X3F", out = "/raw/" + name + "_restored.X3F";
    fs.Put(in, input);
    NoProgress progress;
    const GoodPhotoStore store(kStore, true);
    const RestoreResult result = RestoreFile(in, out, store, Existing::Keep, progress, fs);
    if (result.NeedsCameraInfo() && result.problem.kind == CameraInfoProblem::Kind::OtherGeneration) {
        return "refused: the camera info saved is of type " + std::to_string(result.problem.mismatch.camfType) +
               ", not " + std::to_string(CamfTypeOf(result.problem.mismatch.generation));
    }
    if (result.NeedsCameraInfo()) {
        return "refused: no camera info fits" + (result.model.empty() ? std::string() : " the " + result.model);
    }
    if (!result.Created()) {
        return std::string(OutcomeText(*result.outcome));
    }
    row.written.push_back({out, g.model, {}});
    if (whole) {
        return fs.Get(out) == input ? "byte for byte" : "created, not byte for byte";
    }
    return "created, " + CameraInfoIn(fs.Get(out), own, fs.Get(store.FileFor(Lent::CameraInfo, g.model)));
}

// A rescue's word for the first file it found in [from, to) of the card, as
// the command line says it.
inline std::string RescueCell(const Rescued& r, uint64_t from, uint64_t to, const Bytes& expected,
                              const std::string& name = {})
{
    for (size_t i = 0; i < r.files.size(); ++i) {
        const RescuedFile& file = r.files[i];
        if (file.position < from || file.position >= to) {
            continue;
        }
        std::string cell = CountedKind(file.kind);
        if (!name.empty()) {
            cell += file.name == name ? " as " + name : " as " + file.name;
        }
        if (!expected.empty()) {
            cell += r.Output(i) == expected ? ", byte for byte" : ", other bytes";
        }
        return cell;
    }
    return r.run.refused ? "refused before reading" : "not found";
}

} // namespace tamberlin::test
