// Every operation that writes a file, on a disk that fails wherever a
// failure can come: the output cannot be started, the disk fills at its
// first byte, in its middle, in its directory or at its last byte, the final
// rename fails, or the input cannot be read. Each time the outcome says so,
// the file that was at the target is untouched, no temporary file is left
// and the inputs are as they were.
#include <functional>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "core/Platform.h"
#include "operations/AcquireCamf.h"
#include "operations/ExtractJpeg.h"
#include "operations/ExtractListedJpeg.h"
#include "operations/RestoreX3F.h"
#include "support/CameraFile.h"
#include "support/FaultyFileSystem.h"
#include "support/RecordingHooks.h"
#include "support/RecordingBatch.h"
#include "words/BatchWords.h"
#include "support/RestoreModel.h"
#include "support/TempDir.h"
#include "support/TestPlatform.h"

namespace tamberlin::test {
namespace {

// Sections large enough that the start, the middle and the end of a copy
// are different writes.
CameraFile MakeLayout(bool withCamf)
{
    return MakeCameraFile({.preview = Bytes(3000, 0xD8),
                           .raw = std::nullopt,
                           .camfBody = withCamf ? std::optional<size_t>(2000) : std::nullopt,
                           .propBody = 100});
}

const CameraFile kWithCamf = MakeLayout(true);
const CameraFile kWithoutCamf = MakeLayout(false);
const Bytes kEarlier(10, 0x77);
const Bytes kSavedCamf = Concat({Bytes{'S', 'E', 'C', 'c'}, Bytes(4996, 0xCC)});

// What an operation ended with: its text, and why a Read Error or a Write
// Error happened.
struct Ran {
    std::string text;
    IoFailure why;
};

// The reason the fault gives, as the disk it stands for would.
IoProblem ProblemOf(const Faults& faults)
{
    if (faults.failCreate) {
        return IoProblem::ReadOnly;
    }
    return faults.failWriteAt || faults.failReserve ? IoProblem::DiskFull : IoProblem::DeviceFailed;
}

struct Operation {
    const char* name;
    std::map<std::string, Bytes> files; // laid out in the folder first, the earlier output among them
    std::string target;                 // what the operation writes
    std::string success;                // its outcome when nothing fails
    Bytes output;                       // and what it then writes
    // Runs the operation on the folder, replacing the earlier output.
    std::function<Ran(FileSystem&, const std::string& folder)> run;
    std::vector<std::pair<const char*, Faults>> faults;
};

// The failure points every operation has: for an output of size bytes, and
// an input read at sectionByte and at its end, where its directory is.
std::vector<std::pair<const char*, Faults>> FailurePoints(uint64_t size, uint64_t sectionByte, uint64_t inputSize)
{
    return {
        {"cannot be created", Faults::CreateFails()},
        {"disk full at the first byte", Faults::WriteFailsAt(0)},
        {"disk full in the middle", Faults::WriteFailsAt(size / 2)},
        {"disk full at the last byte", Faults::WriteFailsAt(size - 1)},
        {"the bytes do not reach the device", Faults::SyncFails()},
        {"the final rename fails", Faults::CommitFails()},
        {"the section cannot be read", Faults::ReadFailsAt(sectionByte)},
        {"the input's last bytes cannot be read", Faults::ReadFailsAt(inputSize - 2)},
    };
}

std::vector<Operation> Operations()
{
    const uint64_t inputSize = kWithCamf.bytes.size();
    const Bytes camf = kWithCamf.Camf();
    const Bytes jpeg = kWithCamf.Jpeg();
    std::vector<Operation> operations;

    operations.push_back({"acquire",
                          {{"good.X3F", kWithCamf.bytes}, {"X3F.CMF", kEarlier}},
                          "X3F.CMF",
                          "Camera info extracted",
                          camf,
                          [](FileSystem& fs, const std::string& folder) {
                              JobRecord job;
                              job.InputPath = folder + "/good.X3F";
                              job.OutputPath = folder + "/X3F.CMF";
                              const Outcome outcome = AcquireCamf(job, fs).outcome;
                              EXPECT_EQ(job.StatusText, OutcomeText(outcome));
                              return Ran{job.StatusText, job.Why};
                          },
                          FailurePoints(camf.size(), kWithCamf.camf + 1000, inputSize)});

    const auto extractPoints = FailurePoints(jpeg.size(), kWithCamf.preview + 1000, inputSize);
    operations.push_back({"extract",
                          {{"IMG.X3F", kWithCamf.bytes}, {"IMG.JPG", kEarlier}},
                          "IMG.JPG",
                          "IMG.JPG created",
                          jpeg,
                          [](FileSystem& fs, const std::string& folder) {
                              JobRecord job;
                              job.InputPath = folder + "/IMG.X3F";
                              job.OutputPath = folder + "/IMG.JPG";
                              QuietHooks hooks;
                              ExtractJpeg(job, hooks, fs, Existing::Replace);
                              return Ran{job.StatusText, job.Why};
                          },
                          extractPoints});

    operations.push_back(
        {"extract one listed file",
         {{"IMG.X3F", kWithCamf.bytes}, {"IMG.JPG", kEarlier}},
         "IMG.JPG",
         "DONE",
         jpeg,
         [](FileSystem& fs, const std::string& folder) {
             BatchRecord record;
             record.ListSourcePath = folder + "/IMG.X3F";
             record.ListJpegPath = folder + "/IMG.JPG";
             const Outcome outcome = ExtractListedJpeg(record, fs, Existing::Replace);
             const bool done = outcome == Outcome::Created;
             EXPECT_EQ(record.JpegCount, done ? 1 : 0);
             return Ran{ListedJpegResult(outcome, record.ListJpegPath), record.ListWhy};
         },
         extractPoints});

    // The batch skips a file whose JPEG exists, so there is no earlier
    // output here: the loop must fail each file and go on to the next,
    // unless the folder takes no file at all, which ends it at the first.
    operations.push_back({"extract a folder",
                          {{"A.X3F", kWithCamf.bytes}, {"B.X3F", kWithCamf.bytes}},
                          "A.JPG",
                          "DONE",
                          jpeg,
                          [](FileSystem& fs, const std::string& folder) {
                              BatchRecord record;
                              RecordingBatch window;
                              const std::optional<BatchRefusal> refusal =
                                  ExtractDirectory(record, window, NameListing(folder, {"A.X3F", "B.X3F"}), fs);
                              const std::vector<std::string> outcomes = window.Logged("ended");
                              if (refusal) {
                                  EXPECT_TRUE(outcomes.empty()) << "the refused file is the first";
                                  return Ran{"Write Error", refusal->why};
                              }
                              EXPECT_EQ(outcomes.size(), 2u) << "the loop goes on after a failure";
                              if (outcomes.size() != 2 || outcomes[0] != outcomes[1]) {
                                  return Ran{"outcomes differ", {}};
                              }
                              EXPECT_EQ(record.JpegCount, outcomes[0] == "DONE" ? 2 : 0);
                              return Ran{outcomes[0], record.ListWhy};
                          },
                          extractPoints});

    // Restore writes the kept bytes, the saved camera info and a directory.
    const uint64_t kept = kWithoutCamf.directory;
    const Bytes restored = *ModelRestore(kWithoutCamf.bytes, kSavedCamf);
    auto restorePoints = FailurePoints(restored.size(), 1000, kWithoutCamf.bytes.size());
    restorePoints.push_back({"disk full in the appended camera info", Faults::WriteFailsAt(kept + 10)});
    restorePoints.push_back({"disk full in the directory", Faults::WriteFailsAt(kept + kSavedCamf.size() + 20)});
    restorePoints.push_back({"the camera-info file cannot be read", Faults::ReadFailsAt(4000)});
    restorePoints.push_back({"the disk has no room for the whole output", Faults::ReserveFails()});
    operations.push_back({"restore",
                          {{"IMG.X3F", kWithoutCamf.bytes}, {"X3F.CMF", kSavedCamf}, {"IMG_restored.X3F", kEarlier}},
                          "IMG_restored.X3F",
                          "IMG_restored.X3F created",
                          restored,
                          [](FileSystem& fs, const std::string& folder) {
                              JobRecord job;
                              job.InputPath = folder + "/IMG.X3F";
                              job.OutputPath = folder + "/IMG_restored.X3F";
                              RecordingHooks hooks;
                              const RestoreResult result = RestoreX3F(job, GoodPhotoStore{folder + "/X3F.CMF", false},
                                                                      hooks, fs, Existing::Replace);
                              EXPECT_FALSE(result.NeedsCameraInfo());
                              EXPECT_EQ(hooks.events.back(), "hide panel");
                              return Ran{job.StatusText, job.Why};
                          },
                          restorePoints});
    return operations;
}

void LayOut(const std::string& folder, const Operation& op)
{
    for (const auto& [name, bytes] : op.files) {
        WriteFile(JoinPath(folder, name), bytes);
    }
}

// The folder after a failed run: every file as it was laid out, and nothing
// else (more: files the test added); no temporary file, no partial output.
void ExpectUntouched(const std::string& folder, const Operation& op, const std::string& context,
                     std::vector<std::string> more = {})
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(FsPath(folder))) {
        names.push_back(FromFsPath(entry.path().filename()));
    }
    for (const auto& file : op.files) {
        more.push_back(file.first);
    }
    std::sort(names.begin(), names.end());
    std::sort(more.begin(), more.end());
    EXPECT_EQ(names, more) << context;
    for (const auto& [name, bytes] : op.files) {
        EXPECT_EQ(ReadFile(JoinPath(folder, name)), bytes) << context << ": " << name;
    }
}

TEST(FailingDisk, EveryOperationAtEveryPointSaysSoAndKeepsTheEarlierFile)
{
    for (const Operation& op : Operations()) {
        for (const auto& [point, faults] : op.faults) {
            TempDir dir;
            LayOut(dir.Path(), op);
            FaultyFileSystem fs(RealFileSystem(), faults);
            const std::string context = std::string(op.name) + ", " + point;
            const Ran ran = op.run(fs, dir.Path());
            EXPECT_EQ(ran.text, faults.failReadAt ? "Read Error" : "Write Error") << context;
            EXPECT_EQ(ran.why.problem, ProblemOf(faults)) << context << ": says why";
            ExpectUntouched(dir.Path(), op, context);
        }
        // Without a fault the same run replaces the earlier file whole: the
        // failure points above lie inside what it writes.
        TempDir dir;
        LayOut(dir.Path(), op);
        EXPECT_EQ(op.run(RealFileSystem(), dir.Path()).text, op.success) << op.name;
        EXPECT_EQ(ReadFile(dir / op.target), op.output) << op.name;
    }
}

TEST(FailingDisk, ARealFullOrReadOnlyDiskIsAWriteError)
{
    for (const bool full : {true, false}) {
        for (const Operation& op : Operations()) {
            const std::string context = std::string(op.name) + (full ? ", full disk" : ", read-only disk");
            TempDir dir;
            const std::string disk = dir / "disk";
            ASSERT_TRUE(NewFolder(disk));
            ScratchDisk scratch;
            if (const std::string why = scratch.Mount(disk, 256); !why.empty()) {
                GTEST_SKIP() << why;
            }
            LayOut(disk, op);
            if (full) {
                ASSERT_TRUE(scratch.Fill("filler")) << context;
            } else if (const std::string why = scratch.MakeReadOnly(); !why.empty()) {
                GTEST_SKIP() << why;
            }
            const Ran ran = op.run(RealFileSystem(), disk);
            EXPECT_EQ(ran.text, "Write Error") << context;
            EXPECT_EQ(ran.why.problem, full ? IoProblem::DiskFull : IoProblem::ReadOnly) << context << ": says why";
            ExpectUntouched(disk, op, context, full ? std::vector<std::string>{"filler"} : std::vector<std::string>{});
        }
    }
}

TEST(FailingDisk, ACardThatFailsAtWriteBackIsAWriteError)
{
    // Every write is taken into the cache; the card fills only when the
    // cache is written out, as the output is synced. A restore, and a
    // folder's extraction, whose batch is synced together; each on a card
    // of its own, since ext4 gives up on a card once its journal cannot be
    // written.
    const CameraFile big = MakeCameraFile({.preview = Bytes(3 << 20, 0xD8), .raw = Bytes(6 << 20, 0x3C)});
    for (const bool restore : {true, false}) {
        TempDir dir;
        const std::string card = dir / "card";
        ASSERT_TRUE(NewFolder(card));
        ASSERT_TRUE(NewFolder(dir / "backing"));
        FailingCard failing;
        if (const std::string why = failing.Mount(card, dir / "backing", 200); !why.empty()) {
            GTEST_SKIP() << why;
        }
        const std::vector<std::string> inputs =
            restore ? std::vector<std::string>{"IMG.X3F"} : std::vector<std::string>{"A.X3F", "B.X3F", "C.X3F"};
        for (const std::string& input : inputs) {
            WriteFile(card + "/" + input, big.bytes);
        }
        WriteFile(card + "/IMG_restored.X3F", kEarlier);
        ASSERT_EQ(failing.LeaveRoom(2048), "");

        std::set<std::string> expected = {"lost+found", "IMG_restored.X3F"};
        expected.insert(inputs.begin(), inputs.end());
        if (restore) {
            JobRecord job;
            job.InputPath = card + "/IMG.X3F";
            job.OutputPath = card + "/IMG_restored.X3F";
            QuietHooks hooks;
            EXPECT_EQ(
                RestoreX3F(job, GoodPhotoStore{dir / "X3F.CMF", false}, hooks, RealFileSystem(), Existing::Replace)
                    .outcome,
                Outcome::WriteError);
            EXPECT_EQ(job.Why.problem, IoProblem::DiskFull) << "the card filled as its cache was written out";
        } else {
            BatchRecord record;
            RecordingBatch window;
            ExtractDirectory(record, window, NameListing(card, inputs), RealFileSystem());
            // Each file is in place whole, or a Write Error, and at least
            // one could not be: three previews do not fit in the room left.
            ASSERT_EQ(window.outcomes.size(), 3u);
            for (size_t i = 0; i < inputs.size(); ++i) {
                const std::string jpeg = inputs[i].substr(0, 1) + ".JPG";
                if (window.outcomes[i] == Outcome::Created) {
                    EXPECT_EQ(ReadFile(card + "/" + jpeg), big.Jpeg()) << jpeg;
                    expected.insert(jpeg);
                } else {
                    EXPECT_EQ(window.outcomes[i], Outcome::WriteError) << jpeg;
                }
            }
            EXPECT_LT(record.JpegCount, 3);
        }
        EXPECT_EQ(ReadFile(card + "/IMG_restored.X3F"), kEarlier);
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(card)) {
            names.insert(entry.path().filename().string());
        }
        EXPECT_EQ(names, expected) << "nothing else is left";
    }
}

} // namespace
} // namespace tamberlin::test
