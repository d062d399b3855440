// The card's end: the photos in pieces joined where exactly one way fits,
// and the starts left over restored as restore does.
#include <algorithm>

#include "operations/rescue/RescueEngine.h"
#include "core/x3f/JpegStream.h"
#include "core/files/FolderListing.h"
#include "core/files/Paths.h"
#include "core/x3f/X3FHeader.h"
#include "operations/GoodPhotoStore.h"
#include "operations/RestoreX3F.h"

namespace tamberlin::rescue {

// The geometry the joiner works on: the allocation unit (the boot
// sector's, or inferred from where the files start), the files found, and
// what the file table says of the clusters.
JoinInput Engine::JoinGeometry() const
{
    JoinInput input;
    input.cardSize = reader_.Size();
    input.found = claims_;
    if (layout_) {
        input.clusters = {layout_->clusterSize};
        input.origin = layout_->dataStart;
        for (const TableEntry& entry : table_->Entries()) {
            const std::optional<uint64_t> at = layout_->ClusterAt(entry.firstCluster);
            if (at && !entry.live && !HasX3FExtension(entry.name)) {
                input.deleted.push_back({*at, std::min(reader_.Size(), *at + entry.size)});
            }
        }
        const TableOwners owners = table_->Owners();
        input.owners = {owners.known, owners.live, owners.unknown};
    } else {
        std::vector<uint64_t> starts;
        for (const ByteRange& range : claims_) {
            starts.push_back(range.first);
        }
        for (const auto& piece : pending_) {
            starts.push_back(piece->start);
        }
        input.clusters = InferClusters(starts, input.origin);
    }
    for (const auto& piece : pending_) {
        input.starts.push_back({piece->start, piece->written, LiveChain(piece->start)});
    }
    for (const KeptDirectory& kept : loose_) {
        const LooseDirectory& loose = kept.directory;
        if (loose.FileLength() <= LargestX3FSize) {
            input.directories.push_back({loose.position, loose.End(), loose.FileLength()});
        } else {
            input.directories.push_back({loose.position, loose.End(), 0});
        }
    }
    return input;
}

// The places of the live photo the card's table lists at start, as its
// chain gives them: a live photo in pieces is joined by its chain alone.
std::optional<std::vector<ByteRange>> Engine::LiveChain(uint64_t start) const
{
    if (!layout_) {
        return std::nullopt;
    }
    const std::optional<uint64_t> cluster = layout_->ClusterOf(start);
    for (const TableEntry& entry : table_->Entries()) {
        if (cluster && entry.live && entry.firstCluster == *cluster && !entry.places.empty() &&
            HasX3FExtension(entry.name)) {
            return entry.places;
        }
    }
    return std::nullopt;
}

// Feeds fed the joined file's bytes [from, to), read from the card by
// position; false when any could not be read.
bool Engine::ReadJoined(const std::vector<ByteRange>& pieces, uint64_t from, uint64_t to,
                        const std::function<void(const uint8_t*, size_t)>& fed)
{
    constexpr uint64_t kChunk = 64 * 1024;
    std::vector<uint8_t> buffer(kChunk);
    uint64_t before = 0;
    for (const ByteRange& piece : pieces) {
        const uint64_t first = std::max(from, before), end = std::min(to, before + piece.Size());
        for (uint64_t at = first; at < end;) {
            const auto count = static_cast<size_t>(std::min(end - at, kChunk));
            if (!reader_.ReadBytes(piece.first + (at - before), std::span(buffer.data(), count))) {
                return false;
            }
            fed(buffer.data(), count);
            at += count;
        }
        before += piece.Size();
    }
    return true;
}

// Whether every JPEG preview the directory lists is one JPEG stream in the
// joined pieces: a cluster of another file inside it breaks its markers.
bool Engine::PreviewsHold(const LooseDirectory& loose, const std::vector<ByteRange>& pieces)
{
    for (uint64_t i = 0; i < loose.Count(); ++i) {
        const DirectoryEntry entry = EntryAt(loose.entries.data() + i * DirectoryEntrySize);
        if (SectionLetter(entry.Type) != SectionImage || entry.Length <= ImageHeaderSize) {
            continue;
        }
        uint8_t format = 0;
        if (!ReadJoined(pieces, entry.Offset + DataFormatOffset, entry.Offset + DataFormatOffset + 1,
                        [&](const uint8_t* byte, size_t) { format = *byte; })) {
            return false;
        }
        if (format != ImageFormatJpeg) {
            continue;
        }
        JpegStreamCheck jpeg;
        const uint64_t from = uint64_t{entry.Offset} + ImageHeaderSize, to = uint64_t{entry.Offset} + entry.Length;
        if (!ReadJoined(pieces, from, to, [&](const uint8_t* bytes, size_t count) { jpeg.Feed(bytes, count); }) ||
            !jpeg.Whole()) {
            return false;
        }
    }
    return true;
}

// Whether every section the directory lists begins, in the joined pieces,
// with its identifier, and its previews are JPEG streams: read from the
// card by position.
bool Engine::FitsDirectory(const LooseDirectory& loose, const std::vector<ByteRange>& pieces)
{
    return SectionsStandWhereListed(loose.entries.data(), loose.Count(), loose.pointer,
                                    [&](uint64_t offset) {
                                        uint64_t before = 0;
                                        for (const ByteRange& piece : pieces) {
                                            if (offset < before + piece.Size()) {
                                                return IdentifierOnCard(reader_, piece.first + (offset - before));
                                            }
                                            before += piece.Size();
                                        }
                                        return Probed{Seen::Nothing};
                                    }) &&
           PreviewsHold(loose, pieces);
}

// Writes the file that starts with start's header, from the pieces.
bool Engine::WriteJoined(std::unique_ptr<Piece> start, const Joined& joined, const LooseDirectory& loose)
{
    auto output = std::make_unique<Output>(fs_, start->start);
    if (!output->out.OpenNew(JoinPath(settings_.outFolder, settings_.prefix + "piece"))) {
        Fail(start->start, output->out.Failure());
        return false;
    }
    RescuedFile file{start->start, {}, RescueKind::Rebuilt, 0};
    for (const ByteRange& piece : joined.pieces) {
        if (!CopyFromCard(reader_, *output, piece.first, piece.end, file.unreadable)) {
            Fail(start->start, output->out.Failure());
            return false;
        }
        Claimed(piece.first, piece.end);
    }
    file.pieces = joined.pieces.size();
    file.unsureClusters = joined.unsureClusters;
    if (joined.unsureClusters != 0) {
        file.kind = RescueKind::RebuiltUnsure;
    }
    output->number = start->number;
    Name(*output, RescueKind::Rebuilt, loose.FileLength());
    Commit(std::move(output), file);
    return true;
}

// A photo whose first sector a file of another kind overwrote: no start
// joins its directory, but every section it lists past that sector stands
// where it says. nullopt when that is not so.
std::optional<Headless> Engine::OverwrittenStart(const LooseDirectory& loose)
{
    const uint64_t start = loose.position - loose.pointer;
    // A start under a file found is that file's.
    if (std::any_of(claims_.begin(), claims_.end(),
                    [&](const ByteRange& claim) { return start >= claim.first && start < claim.end; })) {
        return std::nullopt;
    }
    // Another file takes whole clusters: as much is unknown.
    const uint64_t overwritten = layout_ && layout_->clusterSize != 0 ? layout_->clusterSize : kSectorSize;
    return headers_.Check(start, loose.position, loose.entries.data(), loose.Count(), loose.End(),
                          start + overwritten);
}

// Each directory that found no file starting where it says may belong to
// a file in pieces: the joiner puts it together from a start kept aside.
void Engine::JoinPieces()
{
    JoinOutcome outcome;
    outcome.fits.assign(loose_.size(), 0);
    outcome.tried.assign(loose_.size(), false);
    if (!loose_.empty() && !claimsFull_) {
        const JoinInput input = JoinGeometry();
        outcome = rescue::JoinPieces(input, [&](size_t d, const std::vector<ByteRange>& pieces) {
            return input.directories[d].fileLength != 0 && FitsDirectory(loose_[d].directory, pieces);
        });
        std::vector<std::unique_ptr<Piece>> starts = std::move(pending_);
        pending_.clear();
        for (size_t s = 0; s < starts.size(); ++s) {
            starts[s]->piecesAmbiguous = outcome.ambiguous[s];
        }
        for (const Joined& joined : outcome.joined) {
            if (!HasFailed()) {
                WriteJoined(std::move(starts[joined.start]), joined, loose_[joined.directory].directory);
            }
        }
        for (auto& start : starts) {
            if (start != nullptr) {
                pending_.push_back(std::move(start));
            }
        }
    }
    for (size_t d = 0; d < loose_.size(); ++d) {
        const auto joined = std::find_if(outcome.joined.begin(), outcome.joined.end(),
                                         [&](const Joined& j) { return j.directory == d; });
        EndLoose(loose_[d], joined != outcome.joined.end() ? &joined->pieces : nullptr, outcome.fits[d],
                 outcome.tried[d]);
    }
}

// What becomes of a directory kept for the card's end, and of the preview
// kept with it, once the photos in pieces are joined: joined, its preview
// is part of it. Where no way of joining fits, it lost its start: the
// header lost that the scan found to explain it is taken, or one that a
// file of another kind overwrote; where more than one fits, its start is
// one of them. A preview that is no part of what was made is written.
void Engine::EndLoose(KeptDirectory& kept, const std::vector<ByteRange>* joined, size_t fits, bool tried)
{
    std::unique_ptr<Preview> preview = std::move(kept.preview);
    const auto within = [&](uint64_t first, uint64_t end) {
        return preview != nullptr && preview->section >= first && preview->section < end;
    };
    bool made = false;
    if (joined != nullptr) {
        made = std::any_of(joined->begin(), joined->end(), [&](const ByteRange& piece) {
            return within(piece.first, piece.end);
        });
    } else if (HasFailed()) {
        return;
    } else {
        std::optional<Headless> headless = std::move(kept.headless);
        // With the files found past counting, a start under one is not known.
        if (fits == 0 && !headless && !claimsFull_) {
            headless = OverwrittenStart(kept.directory);
        }
        if (fits == 0 && headless) {
            made = within(headless->start, headless->end);
            // Starts kept aside inside it were headers in its bytes.
            std::erase_if(pending_, [&](const auto& piece) {
                return piece->start > headless->start && piece->start < headless->end;
            });
            WriteHeaderLost(headers_, *headless, made ? std::optional(preview->number) : std::nullopt, *this);
        } else if (tried) {
            listener_.NotJoined(kept.directory.position, fits);
        }
    }
    if (!made) {
        WritePreview(std::move(preview));
    }
}

// The camera of the piece's photo, read from the card: the model its
// properties or its preview's Exif name, and its generation.
ScannedCamera Engine::CameraOnCard(const Piece& piece, const RestoreScan& scan)
{
    // Unreadable bytes are zeros, which name no camera.
    const auto read = [&](uint64_t offset, std::span<uint8_t> into) -> size_t {
        const uint64_t at = piece.start + offset;
        if (offset >= scan.Kept() || at >= reader_.Size()) {
            return 0;
        }
        const std::span<uint8_t> there = into.first(static_cast<size_t>(
            std::min({uint64_t{into.size()}, scan.Kept() - offset, reader_.Size() - at})));
        reader_.ReadBytes(at, there);
        return there.size();
    };
    uint8_t header[8] = {};
    return CameraOfScan(scan, read, ReadHeader(std::span(header, read(0, header))).version);
}

// Restores the piece as restore does, or writes it as found, read again
// from the card; past kMostShortStarts short ones, a short one is counted.
void Engine::FinishPiece(std::unique_ptr<Piece> owned)
{
    const Piece& piece = *owned;
    const uint64_t length = piece.written - piece.start;
    if (HasFailed()) {
        return;
    }
    if (length < kShortestStart && shortStartsWritten_++ >= kMostShortStarts) {
        ++totals_.startsNotWritten;
        return;
    }
    RescuedFile file{piece.start, {}, RescueKind::NotRestored, 0};
    file.piecesAmbiguous = piece.piecesAmbiguous;
    RestoreScan scan(kMostIdentifiers);
    for (const Identifier& id : piece.identifiers) {
        if (id.offset + uint64_t{4} <= length) {
            scan.Identifier(id.offset, id.kind);
        }
    }
    scan.Settle(length);
    // Camera information from the photo's own camera, of its generation's
    // type, as restore takes it.
    const ScannedCamera camera = CameraOnCard(piece, scan);
    file.camera.model = camera.model;
    const GoodPhotoStore::Found chosen =
        GoodPhotoStore(settings_.camfFile, settings_.camfByModel).Find(Lent::CameraInfo, file.camera.model, fs_);
    const std::optional<uint64_t> camf =
        chosen.file.empty() ? std::nullopt : CameraInfoToAppend(scan, chosen.file, fs_, camera.generation);
    // Written as found, for a restore once camera information is there.
    const bool restoring = !piece.tooManyIdentifiers && scan.Held() && camf;
    auto output = std::make_unique<Output>(fs_, piece.start);
    output->number = piece.number;
    if (!output->out.OpenNew(JoinPath(settings_.outFolder, settings_.prefix + "piece")) ||
        !CopyFromCard(reader_, *output, piece.start, piece.start + (restoring ? scan.Kept() : length),
                      file.unreadable) ||
        (restoring && FinishRestored(output->out, scan, chosen.file, fs_))) {
        Fail(piece.start, output->out.Failure());
        return;
    }
    if (restoring) {
        file.kind = RescueKind::Restored;
    }
    Name(*output, RescueKind::Restored, length);
    Commit(std::move(output), file);
}

} // namespace tamberlin::rescue
