// What good photos lend to damaged ones, kept per camera in one place: the
// camera information that a restore splices into a file that lost its own.
// Acquire saves into it, restore and the rescue find in it, the windows and
// the command line say what it holds. Each kind of thing lent has its own
// file names and its own check of what a file holds (Lent below); the
// saving, finding and listing are the same for every kind. It lives in
// operations/ and not with the place's path in core/job because saving and
// checking read X3F sections.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/files/FileAccess.h"
#include "core/files/FileSystem.h"
#include "core/files/IoFailure.h"
#include "core/job/CameraInfoLocation.h"
#include "core/Outcome.h"

namespace tamberlin {

// What a good photo lends.
enum class Lent {
    CameraInfo, // its camera-information section, whole
};

// How a model is named in the names of its files in the store. The model
// comes from a file and may hold anything: only letters, digits, spaces and
// - _ . + ( ) are kept (each other byte becomes "_"), at most 64 of them.
// Empty when nothing of the model is left.
std::string ModelFileName(std::string_view model);

class GoodPhotoStore {
public:
    // The store whose camera-info file (the last acquired) is camfFile.
    // byModel: the program's own place, where each camera's is kept apart
    // beside that file; false for a file the user named, which is used as
    // given, whatever camera it came from.
    explicit GoodPhotoStore(std::string camfFile, bool byModel = true)
        : camfFile_(std::move(camfFile)), byModel_(byModel)
    {
    }

    // The store for a camera-info file given on a command line: the
    // program's own place when it is that place's file.
    static GoodPhotoStore ForFile(const std::string& camfFile);

    const std::string& CamfFile() const { return camfFile_; }
    bool ByModel() const { return byModel_; }

    // Makes the folder the store's files go in, with its parents: for the
    // program's own place, which nobody makes by hand. A camera-info file the
    // user names elsewhere must go in a folder that exists.
    bool MakePlace(FileSystem& fs) const;

    // The file that holds model's: beside the camera-info file, as
    // "X3F-SIGMA SD10.CMF". Empty when the model gives no name
    // (ModelFileName).
    std::string FileFor(Lent kind, std::string_view model) const;

    // ---- Saving -------------------------------------------------------------

    struct Saved {
        std::optional<Outcome> failure; // nothing when saved
        IoFailure why;                  // for a Read Error or a Write Error
        // What the camera-info file held before, when it was another
        // camera's: that camera's model, or empty for a camera that cannot
        // be told. Only where cameras are kept apart.
        std::optional<std::string> replaced;
    };
    // Saves length bytes of good at offset, the section the photo of model
    // lends: by model first, where cameras are kept apart, then as the last
    // acquired, so that the camera-info file never holds a camera whose own
    // file is missing. Each file appears whole and synced, or stays as it
    // was.
    Saved Save(Lent kind, InputFile& good, uint64_t offset, uint64_t length, const std::string& model,
               FileSystem& fs) const;

    // ---- Finding ------------------------------------------------------------

    // The file for a photo that names model (empty: names none): where
    // cameras are kept apart, that model's; the camera-info file itself for a
    // photo that names none, and for every photo while no model's own is kept
    // (unknownCamera then tells that it may be another camera's); else
    // nothing.
    struct Found {
        std::string file; // empty when none fits
        bool unknownCamera = false;
    };
    Found Find(Lent kind, const std::string& model, FileSystem& fs) const;

    // What a photo of model can be lent, checked: the file found and its
    // size, or why there is none (problem), or the failure of the disk under
    // it (unreadable).
    struct Lending {
        std::string file; // the file found; empty when none fits
        std::optional<uint64_t> size;
        bool unknownCamera = false;
        CameraInfoProblem problem; // when size is nothing
        std::optional<IoFailure> unreadable;
    };
    // A file of a camera of another generation (CamfFits) is refused.
    Lending Lend(Lent kind, const std::string& model, FileSystem& fs,
                 Generation generation = Generation::Unknown) const;

    // ---- Listing ------------------------------------------------------------

    // The models kept apart, as their file names give them, in byte order.
    std::vector<std::string> Cameras(Lent kind, FileSystem& fs) const;

    // Which camera's the camera-info file holds: the model whose own file
    // holds the same bytes, as its name shows it; empty when none does (it
    // was saved before cameras were told apart, or from a file that names
    // no camera); nothing when there is no camera-info file.
    std::optional<std::string> LastCamera(Lent kind, FileSystem& fs) const;

    // ---- Measuring ----------------------------------------------------------

    // The size of what file holds, or why it cannot be lent to a photo of
    // the generation: it cannot be opened (Missing), it does not begin as
    // the kind's section does (NotCameraInfo), it is of a type the
    // generation does not write (OtherGeneration, mismatch says which), or
    // the disk failed while its header was read (unreadable: a failing disk
    // says nothing of what the file holds, and that is a Read Error).
    struct Measured {
        std::optional<uint64_t> size;
        CameraInfoProblem::Kind fault = CameraInfoProblem::Kind::Missing;
        CamfMismatch mismatch;
        std::optional<IoFailure> unreadable;
    };
    static Measured Measure(Lent kind, const std::string& file, FileSystem& fs,
                            Generation generation = Generation::Unknown);

private:
    std::string camfFile_;
    bool byModel_;
};

} // namespace tamberlin
