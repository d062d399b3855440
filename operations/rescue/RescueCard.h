// Finds every X3F photo on a card whose file table is gone (deleted,
// formatted, or no longer mounting) and writes each back: whole, by its
// directory; rebuilt, when its directory found its pieces; restored, when
// only its header was found; or its preview only. The card is read once,
// from start to end, and never written; the pieces of a file found earlier
// are read again by their position.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/files/FileSystem.h"
#include "core/files/IoFailure.h"
#include "operations/rescue/RescueKinds.h"

namespace tamberlin {

// What tells a photo's camera, from its sections: the model its property
// section or its preview's Exif names, and its raw image's size, type and
// data format (the generation); none of them when nothing tells.
struct CameraSigns {
    std::string model;
    uint32_t rawColumns = 0, rawRows = 0;
    uint32_t rawType = 0, rawFormat = 0;
};

struct RescuedFile {
    uint64_t position = 0; // of its first byte on the card (a preview: of its image section)
    std::string name;      // in the output folder
    RescueKind kind = RescueKind::Whole;
    uint64_t unreadable = 0;     // bytes of it that could not be read, zeros in the output
    size_t pieces = 1;           // Rebuilt, RebuiltUnsure: from how many pieces of the card
    uint64_t unsureClusters = 0; // RebuiltUnsure: clusters taken that may belong to other files
    bool nameFromTable = false;  // the name is the one the card's file table gives
    // Restored or NotRestored: its directory was found, but its pieces can
    // be joined in more than one way, so none was taken.
    bool piecesAmbiguous = false;
    // HeaderLost with a header to take: that header is not of the size
    // this photo's was, or the good photo is from another camera.
    bool headerDidNotFit = false;
    // The cameras: the photo's (HeaderLost; NotRestored, by its model
    // alone), and the good photo's (headerDidNotFit).
    CameraSigns camera = {}, likeCamera = {};
    // HeaderLost: its header stands, but is of this version, which no camera
    // is known to write: kept as found. 0 otherwise.
    uint32_t unknownHeaderVersion = 0;
    // HeaderLost or HeaderTaken: bytes after the header that were wiped on
    // the card with it (zeros, or erased flash) or overwritten by another
    // file, sections' starts among them.
    uint64_t wipedAfterHeader = 0;
    // The folder holds these very bytes already, at name (a rescue run
    // again): nothing was written.
    bool alreadyThere = false;
};

// A photo start whose piece ends this soon, at another start, has no end
// in reach: no photo is so short.
inline constexpr uint64_t kShortestStart = uint64_t{1} << 20;

// The files written, by kind; those already there are counted apart.
struct RescueTotals {
    KindCounts written;
    size_t alreadyThere = 0;
    size_t alreadyThereUnfinished = 0; // of those, of a kind the user has more to do for
    uint64_t unreadable = 0;           // bytes of the card that could not be read
    uint64_t unreadableAreas = 0;      // in how many separate places
    // Photo starts with no end in reach past the few written: a flood of
    // them (copies of a header, say) is counted, not written.
    size_t startsNotWritten = 0;
    // Found, but not written: the rescue stops at the first output that
    // cannot be written, and those still waiting then are not written either.
    size_t notWritten = 0;
    IoFailure whyNotWritten; // the first failure's reason
    bool stopped = false;    // the listener asked to stop

    size_t X3FFiles() const { return written.X3FFiles(); }
    size_t Files() const { return X3FFiles() + written.Previews(); }
    size_t Found() const { return Files() + alreadyThere + notWritten; }
    bool WriteFailed() const { return notWritten != 0; }
    // Whether the user has more to do for any file found.
    bool Unfinished() const { return written.Unfinished() != 0 || alreadyThereUnfinished != 0; }
};

// What a rescue tells as it goes: the command line prints it, a window
// shows it.
class RescueListener {
public:
    virtual ~RescueListener() = default;
    // The output is complete, on the disk and at its name.
    virtual void Rescued(const RescuedFile& file) = 0;
    // The output of the file at position could not be written, for why;
    // nothing of it is left, and the rescue ends.
    virtual void WriteFailed(uint64_t position, const IoFailure& why) = 0;
    // After every read: bytes read of the card's size, and files written.
    virtual void Progress(uint64_t /*read*/, uint64_t /*size*/, size_t /*files*/) {}
    // Asked after every read: true ends the rescue; what was written stays,
    // the outputs not yet complete are removed.
    virtual bool StopRequested() { return false; }
    // The directory at position lists a file that lies in pieces, which
    // could not be joined: fits ways fit (0: none). Nothing is made of it;
    // its start, when found, has a line of its own.
    virtual void NotJoined(uint64_t /*position*/, size_t /*fits*/) {}
};

struct RescueSettings {
    std::string outFolder; // exists, and does not lie on the card
    std::string camfFile;  // camera information for restored pieces
    // The camera-info file is the program's own, beside which each camera's
    // is kept: a restored piece takes its camera's. Else it is used as given.
    bool camfByModel = false;
    std::string likeFile;            // a good photo from the same camera, whose header lost ones take
    std::string prefix = "rescued-"; // outputs are prefix, a number, ".X3F" or ".JPG"
    // Each output is synced and named on a thread of its own while the card
    // is read on. The file system must then take calls from two threads.
    bool commitInBackground = false;
};

// Scans card and writes what it finds into settings.outFolder, never over a
// file that is there, and not again where one holds the same bytes.
RescueTotals RescueCard(ByteSource& card, const RescueSettings& settings, RescueListener& listener, FileSystem& fs);

// Why a rescue did not start.
enum class RescueRefusal {
    CardMissing,    // SOURCE does not exist
    CardNotAllowed, // the user may not read SOURCE
    NotACard,       // SOURCE is a folder or something else that is not read by position
    FolderOnCard,   // OUTDIR lies on SOURCE: writing there could destroy what is to be rescued
    FolderNotMade,  // OUTDIR could not be made
    FolderRefuses,  // OUTDIR takes no new file (a write-protected card, a read-only mount, no permission)
    LikeNotUsable,  // the photo to take headers from cannot be read, or has none to give
};

struct RescueRun {
    std::optional<RescueRefusal> refused; // set when nothing was read
    // LikeNotUsable: the photo's header is of this version, which no camera
    // is known to write; 0 for any other reason.
    uint32_t likeVersion = 0;
    IoFailure why;                        // FolderNotMade, FolderRefuses: the system's reason
    RescueTotals totals;
};

// Opens cardPath read-only, refuses an output folder that lies on it and a
// photo to take headers from that gives none before reading anything, makes
// the folder, refuses it when it takes no file, and rescues.
RescueRun Rescue(const std::string& cardPath, const RescueSettings& settings, RescueListener& listener, FileSystem& fs);

} // namespace tamberlin
