// Photos whose header is lost: a directory found where no header stands at
// the start it names, every section it lists standing where it says. The
// photo is written whole, with the header of a good photo from the same
// camera (--like) where one was given and fits, or as found. Internal to
// operations/.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/card/CardReader.h"
#include "core/files/FileSystem.h"
#include "core/x3f/X3FHeader.h"
#include "core/x3f/X3FRules.h"
#include "operations/rescue/RescueCard.h"
#include "operations/rescue/RescueOutput.h"

namespace tamberlin::rescue {

// What a good photo from the camera gives: its header (its bytes up to its
// first section), and what tells its camera.
struct GoodPhoto {
    std::vector<uint8_t> header;
    HeaderFields fields;
    CameraSigns camera;
};

// The good photo at path, or nullopt when it is none: its directory, its
// header and its fields must check out.
std::optional<GoodPhoto> ReadGoodPhoto(const std::string& path, FileSystem& fs);

// The version of the header at path's start when it is "FOVb" of a version
// no camera is known to write; else 0.
uint32_t UnknownHeaderVersion(const std::string& path, FileSystem& fs);

// Whether the good photo is from the photo's camera: the models agree where
// both name one, the raw images agree (size, type and format) where both
// have one, and at least one of the two tells; and the photo's generation,
// where its raw image tells it, writes headers of the good photo's version.
bool SameCamera(const CameraSigns& photo, const GoodPhoto& good);

// A file whose header is lost, as a directory found on the card shows it.
struct Headless {
    uint64_t start = 0;     // where its first byte lies
    uint64_t directory = 0; // where its directory lies
    uint64_t end = 0;       // past its directory pointer
    std::vector<uint8_t> entries;
    // The run from its start that is lost: wiped (zeros, or erased flash),
    // or overwritten by a file found: sections' identifiers there are not
    // looked for.
    uint64_t wiped = 0;
    bool headerUnreadable = false; // its header's sectors could not be read
    // Its header stands, "FOVb" of a version no camera is known to write: it
    // is kept as found, never mended. 0 otherwise.
    uint32_t unknownVersion = 0;

    uint64_t Count() const { return entries.size() / DirectoryEntrySize; }
};

class HeaderRepair {
public:
    HeaderRepair(CardReader& card, std::optional<GoodPhoto> like, FileSystem& fs, std::string scratch)
        : card_(card), like_(std::move(like)), fs_(fs), scratch_(std::move(scratch))
    {
    }

    // The file whose directory at directory (count entries, ending at end)
    // names start, where no header stands: a Headless when every section
    // it lists stands where it says, read from the card.
    // Bytes up to overwrittenTo are another file's, found whole.
    std::optional<Headless> Check(uint64_t start, uint64_t directory, const uint8_t* entries, uint64_t count,
                                  uint64_t end, uint64_t overwrittenTo = 0);

    // Writes the file, its header mended from the good photo where it
    // fits; file tells what it became. nullptr when the output failed
    // (file.position then names it, and failure says why).
    std::unique_ptr<Output> Write(const Headless& headless, RescuedFile& file, IoFailure& failure);

    // The camera of the photo whose directory lists entries, its sections
    // at start on the card.
    CameraSigns SignsOnCard(uint64_t start, const std::vector<uint8_t>& entries);

private:
    std::optional<uint64_t> WipedRun(uint64_t start, uint64_t overwritten);
    void MendHeader(std::vector<uint8_t>& front, const Headless& headless, uint64_t headerLength,
                    const std::vector<ByteRange>& unreadable) const;

    CardReader& card_;
    std::optional<GoodPhoto> like_;
    FileSystem& fs_;
    std::string scratch_;
};

} // namespace tamberlin::rescue
