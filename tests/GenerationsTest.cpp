// One table of camera generations and commands: a photo of each
// generation, from the SD9 to the sd Quattro H, through every command, each
// cell what a user is told and whether the bytes are right; and exiftool's
// reading of every file those commands wrote, where exiftool is installed.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "support/GenerationTable.h"
#include "support/TempDir.h"

namespace tamberlin::test {
namespace {

constexpr uint64_t kCluster = 0x1000;
constexpr uint64_t kFatStart = 0x1000;
constexpr uint64_t kDataStart = 0x2000;
constexpr uint64_t At(uint32_t index) { return kDataStart + index * kCluster; }
constexpr uint32_t Cluster(uint32_t index) { return index + 2; }

// A FAT12 card whose root folder lists a deleted photo and a live one.
Bytes FatCard(const CameraFile& deleted, const CameraFile& live)
{
    CardImage card(0x40000);
    Bytes boot = FatBootSector(8, 8, 8, 512);
    boot[44] = static_cast<uint8_t>(Cluster(0));
    card.Place(0, boot);
    const auto clusters = [](uint32_t first, const CameraFile& f) {
        std::vector<uint32_t> chain;
        for (uint32_t i = 0; i * kCluster < f.bytes.size(); ++i) {
            chain.push_back(Cluster(first + i));
        }
        return chain;
    };
    const auto size = [](const CameraFile& f) { return static_cast<uint32_t>(f.bytes.size()); };
    card.Place(At(0), FatFolder(0, {FolderEntry83("SDIM0001X3F", Cluster(1), size(deleted), true),
                                    FolderEntry83("SDIM0002X3F", Cluster(8), size(live))}));
    ChainFat12(card.Get(), kFatStart, {Cluster(0)});
    ChainFat12(card.Get(), kFatStart, clusters(8, live));
    card.Place(At(1), deleted.bytes);
    card.Place(At(8), live.bytes);
    return card.Get();
}

class GenerationsTest : public RescueCardTest {
protected:
    // A rescue into an empty folder, so that each photo takes the name it
    // is given.
    Rescued RunAlone(const Bytes& card, std::optional<Faults> faults = std::nullopt)
    {
        for (const FolderEntry& entry : memory.ListFolder(kOut).entries) {
            memory.Remove(kOut + "/" + entry.Name);
        }
        return Run(card, faults);
    }

    // Every command on generation g's photos; the camera-info files of every
    // generation saved before.
    GenerationRow Row(const CameraGeneration& g, const std::string& acquired)
    {
        GenerationRow row;
        row.cells[Acquire] = acquired;
        const CameraFile photo = MakeGenerationFile(g, 2);
        const std::string name = std::string(g.name);
        row.cells[RestoreWhole] = RestoreCell(g, photo.bytes, photo.Camf(), name + " whole", memory, row, true);
        Bytes camfLost = photo.bytes;
        std::fill_n(camfLost.begin() + photo.camf, 4, 0); // its identifier wiped
        row.cells[RestoreCamfLost] = RestoreCell(g, camfLost, photo.Camf(), name + " camf lost", memory, row);
        const Bytes cut = Slice(photo.bytes, 0, photo.raw + photo.rawLength / 2);
        row.cells[RestoreCut] = RestoreCell(g, cut, photo.Camf(), name + " cut", memory, row);

        const std::string input = "/raw/" + name + ".X3F", jpeg = "/raw/" + name + ".JPG";
        memory.Put(input, photo.bytes);
        const PreviewResult extracted = ExtractPreview(input, jpeg, memory, Existing::Keep);
        if (extracted.outcome == Outcome::Created) {
            const Bytes preview =
                Slice(photo.bytes, photo.preview + ImageHeaderSize, photo.previewLength - ImageHeaderSize);
            row.cells[Extract] = memory.Get(jpeg) == preview ? "the preview, byte for byte" : "another JPEG";
            row.written.push_back({jpeg, {}, input});
        } else {
            row.cells[Extract] = std::string(OutcomeText(extracted.outcome));
        }

        const CameraFile deleted = MakeGenerationFile(g, 3), live = MakeGenerationFile(g, 4, 15000);
        const Rescued onFat = RunAlone(FatCard(deleted, live));
        row.cells[Deleted] = RescueCell(onFat, At(1), At(2), deleted.bytes, "SDIM0001.X3F");
        row.cells[Live] = RescueCell(onFat, At(8), At(9), live.bytes, "SDIM0002.X3F");

        // A photo whose end a later, larger one overwrote, from inside its
        // raw data on.
        const CameraFile endLost = MakeGenerationFile(g, 5, 30000), later = MakeGenerationFile(g, 6, 40000);
        CardImage card(0x20000);
        card.Place(0, endLost.bytes);
        const uint64_t laterAt = (endLost.raw + endLost.rawLength / 2) / 512 * 512;
        card.Place(laterAt, later.bytes);
        const Rescued ended = RunAlone(card.Get());
        row.cells[EndLost] = RescueCell(ended, 0, laterAt, {});
        if (!ended.files.empty() && ended.files[0].kind == RescueKind::Restored) {
            row.cells[EndLost] +=
                ", " + CameraInfoIn(ended.Output(0), endLost.Camf(),
                                    memory.Get(GoodPhotoStore(kStore).FileFor(Lent::CameraInfo, g.model)));
        }

        // A photo whose first sector cannot be read, a good photo of the
        // camera given: the lost sector is the good photo's.
        const CameraFile good = MakeGenerationFile(g, 7), headless = MakeGenerationFile(g, 8);
        like = "/good/" + name + " like.X3F";
        memory.Put(like, good.bytes);
        CardImage likeCard(0x10000);
        likeCard.Place(0x2000, headless.bytes);
        Bytes mended = headless.bytes;
        std::copy_n(good.bytes.begin(), std::min<size_t>(512, camera_file::HeaderLengthOf(g.version)), mended.begin());
        Faults unreadable = Faults::BadRanges({{0x2000, 0x2001}});
        unreadable.onlyFile = kCard;
        row.cells[Like] = RescueCell(RunAlone(likeCard.Get(), unreadable), 0x2000, 0x2001, mended);
        like.clear();
        return row;
    }

    std::vector<GenerationRow> Table()
    {
        memory.MakeFolders("/data");
        camfByModel = true;
        const std::map<std::string, std::string> acquired = AcquireEvery(memory);
        std::vector<GenerationRow> rows;
        for (const CameraGeneration& g : Generations()) {
            rows.push_back(Row(g, acquired.at(g.name)));
        }
        return rows;
    }
};

// What each command must do for each generation.
struct Expected {
    const char* generation;
    const char* cells[kColumns];
};

constexpr const char* kByteForByte = "byte for byte";
constexpr const char* kOwnSpliced = "created, its camera's info spliced";
constexpr const char* kOwnKept = "created, its own camera info kept";
constexpr const char* kPreview = "the preview, byte for byte";
constexpr const char* kDeleted = "whole as SDIM0001.X3F, byte for byte";
constexpr const char* kLive = "whole as SDIM0002.X3F, byte for byte";
constexpr const char* kTaken = "header taken, byte for byte";
// The SD9's and SD10's property sections follow their raw data: cut short,
// they name no camera, and the camera information saved last (the sd
// Quattro H's) is of a type they do not write.
constexpr const char* kOtherType = "refused: the camera info saved is of type 5, not 2";
constexpr const char* kRestoredOwn = "restored, its own camera info kept";

const Expected kExpected[] = {
    {"SD9",
     {"Camera info extracted (SIGMA SD9)", kByteForByte, kOwnSpliced, kOtherType, "Jpeg Not Found", kDeleted, kLive,
      "not restored", kTaken}},
    {"SD10",
     {"Camera info extracted (SIGMA SD10)", kByteForByte, kOwnSpliced, kOtherType, "Jpeg Not Found", kDeleted, kLive,
      "not restored", kTaken}},
    {"SD14",
     {"Camera info extracted (SIGMA SD14)", kByteForByte, kOwnSpliced, kOwnSpliced, kPreview, kDeleted, kLive,
      "restored, its camera's info spliced", kTaken}},
    {"DP2",
     {"Camera info extracted (SIGMA DP2)", kByteForByte, kOwnSpliced, kOwnKept, kPreview, kDeleted, kLive, kRestoredOwn,
      kTaken}},
    {"SD1 Merrill",
     {"Camera info extracted (SIGMA SD1 Merrill)", kByteForByte, kOwnSpliced, kOwnKept, kPreview, kDeleted, kLive,
      kRestoredOwn, kTaken}},
    {"dp2 Quattro",
     {"Camera info extracted (SIGMA dp2 Quattro)", kByteForByte, kOwnSpliced, kOwnKept, kPreview, kDeleted, kLive,
      kRestoredOwn, kTaken}},
    {"sd Quattro",
     {"Camera info extracted (SIGMA sd Quattro)", kByteForByte, kOwnSpliced, kOwnKept, kPreview, kDeleted, kLive,
      kRestoredOwn, kTaken}},
    {"sd Quattro H",
     {"Camera info extracted (SIGMA sd Quattro H)", kByteForByte, kOwnSpliced, kOwnKept, kPreview, kDeleted, kLive,
      kRestoredOwn, kTaken}},
};

TEST_F(GenerationsTest, EveryCommandOnEveryGeneration)
{
    const std::vector<GenerationRow> rows = Table();
    ASSERT_EQ(rows.size(), std::size(kExpected));
    std::string table = "| generation |";
    for (const char* column : kColumnNames) {
        table += std::string(" ") + column + " |";
    }
    for (size_t r = 0; r < rows.size(); ++r) {
        table += std::string("\n| ") + kExpected[r].generation + " |";
        for (int c = 0; c < kColumns; ++c) {
            EXPECT_EQ(rows[r].cells[c], kExpected[r].cells[c]) << kExpected[r].generation << ", " << kColumnNames[c];
            table += " " + rows[r].cells[c] + " |";
        }
    }
    std::printf("%s\n", table.c_str());
}

// The program name found on the PATH; empty when it is not there.
std::string OnPath(const std::string& name)
{
#ifdef _WIN32
    constexpr char kSeparator = ';';
#else
    constexpr char kSeparator = ':';
#endif
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "";
    for (size_t start = 0; start <= folders.size();) {
        const size_t end = std::min(folders.find(kSeparator, start), folders.size());
        const std::filesystem::path candidate = std::filesystem::path(folders.substr(start, end - start)) / name;
        std::error_code ignored;
        if (end > start && std::filesystem::is_regular_file(candidate, ignored)) {
            return candidate.string();
        }
        start = end + 1;
    }
    return {};
}

// exiftool, run once on many files in a folder of the test's own.
class Exiftool {
public:
    Exiftool(std::string program, const TempDir& dir) : program_(std::move(program)), dir_(dir) {}

    // What exiftool prints for arguments. Its standard error is not looked
    // at: exiftool 12.57 warns there of its own code when it reads a 2.0
    // header ("Use of uninitialized value $hdrLen"), and tells what is
    // wrong with a file in its Warning and Error tags.
    std::string Run(std::vector<std::string> arguments) const
    {
        const std::string out = dir_ / "exiftool.out", err = dir_ / "exiftool.err";
        const int status = StartProgram(program_, arguments, dir_.Path(), {}, out, err)->Wait();
        const Bytes said = ReadFile(out);
        return std::string(said.begin(), said.end()) + (status == 0 ? "" : "exit status " + std::to_string(status));
    }

    // The file type, model, warnings, errors and validation of each file,
    // as "FileType=X3F Model=SIGMA DP2 Validate=OK", by the file's name.
    std::map<std::string, std::string> Tags(const std::vector<std::string>& files) const
    {
        std::vector<std::string> arguments = {"-j", "-FileType", "-Model", "-Warning", "-Error", "-validate"};
        arguments.insert(arguments.end(), files.begin(), files.end());
        std::map<std::string, std::string> tags;
        std::string file;
        std::istringstream json(Run(arguments));
        for (std::string line; std::getline(json, line);) {
            const size_t colon = line.find("\": ");
            if (colon == std::string::npos) {
                continue;
            }
            const std::string key = line.substr(line.find('"') + 1, colon - line.find('"') - 1);
            std::string value = line.substr(colon + 3);
            value.erase(value.find_last_not_of(",") + 1);
            value.erase(std::remove(value.begin(), value.end(), '"'), value.end());
            if (key == "SourceFile") {
                file = value;
            } else {
                tags[file] += (tags[file].empty() ? "" : " ") + key + "=" + value;
            }
        }
        return tags;
    }

private:
    std::string program_;
    const TempDir& dir_;
};

TEST_F(GenerationsTest, ExiftoolReadsEveryFileTheCommandsWrote)
{
    const std::string program = OnPath("exiftool");
    if (program.empty()) {
        GTEST_SKIP() << "exiftool is not installed (scripts/packages.sh lists it among the test packages)";
    }
    const std::vector<GenerationRow> rows = Table();
    TempDir dir;
    const Exiftool exiftool(program, dir);
    // Each X3F file written, the made photos themselves among them (what
    // every check stands on), with the model exiftool must read; each
    // preview extracted, with the X3F file it came from.
    std::map<std::string, std::string> models;
    std::vector<std::pair<std::string, std::string>> previews;
    for (size_t r = 0; r < rows.size(); ++r) {
        const CameraGeneration& g = Generations()[r];
        const std::string made = std::string(g.name) + " made.X3F";
        WriteFile(dir / made, MakeGenerationFile(g, 2).bytes);
        models[made] = g.model;
        for (const WrittenFile& written : rows[r].written) {
            const std::string name(LastPathComponent(written.path));
            WriteFile(dir / name, memory.Get(written.path));
            if (written.previewOf.empty()) {
                models[name] = written.model;
            } else {
                previews.push_back({name, std::string(LastPathComponent(written.previewOf))});
                WriteFile(dir / previews.back().second, memory.Get(written.previewOf));
            }
        }
    }
    std::vector<std::string> files;
    for (const auto& [name, model] : models) {
        files.push_back(name);
    }
    const std::map<std::string, std::string> tags = exiftool.Tags(files);
    for (const auto& [name, model] : models) {
        EXPECT_EQ(tags.count(name) ? tags.at(name) : "not read", "FileType=X3F Model=" + model + " Validate=OK")
            << name;
    }
    EXPECT_EQ(models.size(), 8u * 3 + 8 - 2) << "every photo made, and every file restored from it";

    std::vector<std::string> extract = {"-q", "-b", "-JpgFromRaw", "-w", "%f.exiftool.jpg"};
    for (const auto& [jpeg, x3f] : previews) {
        extract.push_back(x3f);
    }
    exiftool.Run(extract);
    for (const auto& [jpeg, x3f] : previews) {
        const std::string stem = x3f.substr(0, x3f.rfind('.'));
        EXPECT_EQ(ReadFile(dir / (stem + ".exiftool.jpg")), ReadFile(dir / jpeg)) << x3f;
    }
    EXPECT_EQ(previews.size(), 6u) << "every preview but the SD9's and SD10's, which have none";
}

} // namespace
} // namespace tamberlin::test
