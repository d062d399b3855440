// Rebuilds a damaged X3F file from the sections that can still be found in
// it, without trusting its own directory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/files/FileAccess.h"
#include "core/files/FileSystem.h"
#include "core/job/JobRecord.h"
#include "core/job/OperationHooks.h"
#include "core/x3f/PhotoCamera.h"
#include "core/x3f/X3FContainer.h"
#include "core/x3f/X3FGenerations.h"
#include "core/x3f/X3FRules.h"
#include "core/Outcome.h"
#include "core/job/Progress.h"
#include "operations/GoodPhotoStore.h"

namespace tamberlin {

// What a restore ended with.
struct RestoreResult {
    // Created, or the failure; nothing when the file needed camera
    // information and none fit (problem says why): then nothing was written.
    std::optional<Outcome> outcome;
    IoFailure why; // for a Read Error or a Write Error
    // The file written, or the one found there (its name in another letter
    // case): the output asked for, unless one was there already.
    std::string outputPath;
    std::string camfFile; // the camera-info file chosen to splice in; empty when none was needed or found
    CameraInfoProblem problem;
    // The file names its camera, but the camera information spliced in is
    // the camera-info file's, saved before cameras were told apart: it may
    // be another camera's.
    bool cameraUnknown = false;
    std::string model; // the camera the file names, when it names one

    bool Created() const { return outcome == Outcome::Created; }
    bool NeedsCameraInfo() const { return !outcome.has_value(); }
};

// The steps of a restore, for bytes that are not a file of their own (a
// piece of a card): the scan, the camera information, the new directory.

struct FoundSection {
    uint32_t Offset;
    char Kind; // SectionImage, SectionProperties, SectionCamf or SectionSppa
};

// A section the file's own directory lists where its identifier stands:
// the type the camera gave it ("IMAG" for the SD9's and SD10's images).
struct ListedSection {
    uint32_t Offset;
    char Kind;
    SectionType Type;
};

// The scan: every section identifier on the 4-byte grid, fed in order, and
// then what to keep: the bytes before the last directory identifier, or all
// of them when there is none (or only one at the very start).
class RestoreScan {
public:
    // A real file has a handful of sections; bytes made to be hostile
    // (nothing but identifiers) have a quarter of their size in them. The
    // first ones are held; beyond held, sections are only counted, and a
    // restore writes their directory from a second reading of the kept
    // bytes, so that memory stays flat whatever the bytes hold.
    static constexpr size_t kHeldSections = 1024;
    explicit RestoreScan(size_t held = kHeldSections) : most_(held) {}

    // Scans the bytes read at offset, a multiple of 4, following on from the
    // bytes fed before.
    void Feed(const uint8_t* data, size_t length, uint64_t offset);
    // One group that begins with "SEC", at offset, found by the caller.
    void Identifier(uint64_t offset, char kind);
    // The bytes end at size: settles what is kept and listed.
    void Settle(uint64_t size);

    uint64_t Kept() const { return kept_; }
    // Whether the kept bytes end where the last directory identifier stands.
    bool EndsAtDirectory() const { return endsAtDirectory_; }
    // How many sections the new directory lists for the kept bytes.
    uint64_t Listed() const { return listed_.sections + others_; }
    bool CamfFound() const { return listed_.camf; }
    // How many image sections the kept bytes hold.
    uint64_t Images() const { return listed_.images; }
    // Whether every section of the kept bytes is held, in Sections().
    bool Held() const { return listed_.sections <= sections_.size(); }
    // The sections of known letters found in the kept bytes, the first ones.
    const std::vector<FoundSection>& Sections() const { return sections_; }
    // The held sections as their entries will place them: each up to the
    // next one, the last up to the kept bytes' end.
    std::vector<SectionPlace> Places() const;

    // The sections the file's own directory lists where their identifiers
    // stand (ReadListedSections), after Settle: each keeps the type the
    // camera gave it, and one of a letter restore does not know is listed
    // too. A letter restore does not know is listed nowhere else: "SEC" and
    // any letter come by chance in image data once in a few hundred photos,
    // and a section split there would cut the image short for every reader.
    void Adopt(std::vector<ListedSection> listed);
    // The type the new directory gives the section of kind found at offset:
    // its old directory's, else its letter's; nothing when it is not listed.
    std::optional<SectionType> TypeAt(uint64_t offset, char kind) const;
    // Calls found(offset, kind) for every held section and every adopted one
    // of a letter restore does not know, in file order.
    template <typename Found> void ForEachListed(Found&& found) const;

private:
    // What a run of sections holds.
    struct Tally {
        uint64_t sections = 0;
        bool camf = false;
        uint64_t images = 0;
    };

    std::vector<FoundSection> sections_; // the first ones found, in order
    size_t most_;
    uint64_t lastDirectory_ = 0;
    Tally seen_;            // every section found
    Tally beforeDirectory_; // those before the last directory identifier
    Tally listed_;          // those of the kept bytes, once settled
    uint64_t kept_ = 0;
    bool endsAtDirectory_ = false;
    std::vector<ListedSection> adopted_; // in file order
    uint64_t others_ = 0;                // of them, those of letters restore does not know
};

template <typename Found> void RestoreScan::ForEachListed(Found&& found) const
{
    auto other = adopted_.begin();
    const auto othersUpTo = [&](uint64_t end) {
        for (; other != adopted_.end() && other->Offset < end; ++other) {
            if (!IsSectionKind(other->Kind)) {
                found(uint64_t{other->Offset}, other->Kind);
            }
        }
    };
    for (const FoundSection& section : sections_) {
        othersUpTo(section.Offset);
        found(uint64_t{section.Offset}, section.Kind);
    }
    othersUpTo(UINT64_MAX);
}

// The sections that the directory at the kept bytes' end lists where their
// identifiers stand in input, with their types: none when the kept bytes do
// not end at a directory, or it is no camera's (X3FRules' DirectoryEntryCount).
// Types of anything but capitals and digits are not kept.
std::vector<ListedSection> ReadListedSections(InputFile& input, const RestoreScan& scan);

// When the kept bytes hold no camera information, the camera-info file that
// will be appended must open and hold camera information of the type the
// photo's generation writes: its size then, 0 when nothing is appended;
// nothing when it is needed and cannot be used.
std::optional<uint64_t> CameraInfoToAppend(const RestoreScan& scan, const std::string& camfFile, FileSystem& fs,
                                           Generation generation = Generation::Unknown);

// The camera of the photo whose kept bytes the scan found, read through
// read, and its generation: by its raw image, else by headerVersion.
struct ScannedCamera {
    std::string model;
    Generation generation = Generation::Unknown;
    RawImage raw;
};
ScannedCamera CameraOfScan(const RestoreScan& scan, const ReadPhotoBytes& read, uint32_t headerVersion);

// The output holds the kept bytes: appends the camera-info file when they
// hold no camera information, then the new directory and its pointer. The
// kept bytes are read again from keptBytes when the scan did not hold all
// their sections; without it, such bytes are CorruptFile. Returns the
// failure, if any; the output is not committed.
std::optional<Outcome> FinishRestored(OutputFile& output, const RestoreScan& scan, const std::string& camfFile,
                                      FileSystem& fs, InputFile* keptBytes = nullptr);

// The size of a restored file: its data, then the directory and pointer.
uint64_t RestoredSize(uint64_t data, uint64_t entries);

// Writes output: input's bytes up to its last directory identifier, the
// camera information the store lends the file's camera when the kept bytes
// hold none, and a new directory listing every section identifier found in
// the kept bytes. Bytes without an image section are no X3F file
// (CorruptFile). A file already at output (its name in any letter case,
// which the result's path then takes) is kept or replaced as existing says;
// kept, nothing is read and the outcome is OutputExists. The phases and
// their progress go to progress.
RestoreResult RestoreFile(const std::string& input, const std::string& output, const GoodPhotoStore& store,
                          Existing existing, Progress& progress, FileSystem& fs);

// The Restore command's operation: RestoreFile from InputPath to OutputPath,
// which becomes the path the result gives; CamfPath becomes the camera-info
// file chosen, and the outcome's text goes to StatusText. The hooks show the
// progress panel while the file is read and written, and hide it before
// the end; when camera information is needed and none fits, the failure
// dialog follows and StatusText stays as it was.
RestoreResult RestoreX3F(JobRecord& job, const GoodPhotoStore& store, OperationHooks& hooks, FileSystem& fs,
                         Existing existing = Existing::Keep);

} // namespace tamberlin
