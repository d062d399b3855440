// The card's end: the photos in pieces joined where exactly one way fits,
// and the starts left over restored as restore does.
#include <algorithm>

#include "operations/RescueEngine.h"
#include "core/Paths.h"
#include "operations/RestoreX3F.h"

namespace tamberlin::rescue {

namespace {

uint64_t Overlap(const ByteRange& range, uint64_t first, uint64_t end)
{
    const uint64_t from = std::max(range.first, first);
    const uint64_t to = std::min(range.end, end);
    return to > from ? to - from : 0;
}

} // namespace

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
            if (at && !IsX3FName(entry.name)) {
                input.deleted.push_back({*at, std::min(reader_.Size(), *at + entry.size)});
            }
        }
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
        input.starts.push_back({piece->start, piece->written, std::nullopt});
    }
    for (const LooseDirectory& loose : loose_) {
        if (loose.FileLength() <= LargestX3FSize) {
            input.directories.push_back({loose.position, loose.End(), loose.FileLength()});
        } else {
            input.directories.push_back({loose.position, loose.End(), 0});
        }
    }
    input.owners.tableRead = false;
    return input;
}

// Whether every section the directory lists begins, in the joined pieces,
// with its identifier: read from the card by position.
bool Engine::FitsDirectory(const LooseDirectory& loose, const std::vector<ByteRange>& pieces)
{
    return SectionsStandWhereListed(loose.entries.data(), loose.Count(), loose.pointer, [&](uint64_t offset) {
        uint64_t before = 0;
        for (const ByteRange& piece : pieces) {
            if (offset < before + piece.Size()) {
                uint8_t identifier[4];
                if (ReadFourAt(reader_, piece.first + (offset - before), identifier) && identifier[0] == 'S' &&
                    identifier[1] == 'E' && identifier[2] == 'C') {
                    return Probed{Seen::Letter, static_cast<char>(identifier[3])};
                }
                return Probed{Seen::Nothing};
            }
            before += piece.Size();
        }
        return Probed{Seen::Nothing};
    });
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
    output->number = start->number;
    Name(*output, RescueKind::Rebuilt, loose.FileLength());
    Commit(std::move(output), file);
    return true;
}

// Each directory that found no file starting where it says may belong to
// a file in pieces: the joiner puts it together from a start kept aside.
void Engine::JoinPieces()
{
    if (loose_.empty() || claimsFull_) {
        return;
    }
    const JoinInput input = JoinGeometry();
    const JoinOutcome outcome = rescue::JoinPieces(input, [&](size_t d, const std::vector<ByteRange>& pieces) {
        return input.directories[d].fileLength != 0 && FitsDirectory(loose_[d], pieces);
    });
    std::vector<std::unique_ptr<Piece>> starts = std::move(pending_);
    pending_.clear();
    for (size_t s = 0; s < starts.size(); ++s) {
        starts[s]->piecesAmbiguous = outcome.ambiguous[s];
    }
    for (const Joined& joined : outcome.joined) {
        if (!HasFailed()) {
            WriteJoined(std::move(starts[joined.start]), joined, loose_[joined.directory]);
        }
    }
    for (auto& start : starts) {
        if (start != nullptr) {
            pending_.push_back(std::move(start));
        }
    }
    for (size_t d = 0; d < loose_.size(); ++d) {
        // A directory with no start before it lost its file's start: its
        // preview, when found, has a line of its own.
        const bool joined = std::any_of(outcome.joined.begin(), outcome.joined.end(),
                                        [&](const Joined& j) { return j.directory == d; });
        if (outcome.tried[d] && !joined && !HasFailed()) {
            listener_.NotJoined(loose_[d].position, outcome.fits[d]);
        }
    }
}

// Restores the piece as restore does, or writes it as found.
void Engine::FinishPiece(std::unique_ptr<Piece> owned)
{
    Piece& piece = *owned;
    if (HasFailed()) {
        return;
    }
    const uint64_t length = piece.written - piece.start;
    Name(piece, RescueKind::Restored, length);
    RescuedFile file{piece.start, {}, RescueKind::NotRestored, piece.unreadable};
    file.piecesAmbiguous = piece.piecesAmbiguous;
    RestoreScan scan(kMostIdentifiers);
    for (const Identifier& id : piece.identifiers) {
        if (id.offset + uint64_t{4} <= length) {
            scan.Identifier(id.offset, id.kind);
        }
    }
    scan.Settle(length);
    const std::optional<uint64_t> camf = CameraInfoToAppend(scan, settings_.camfFile, fs_);
    if (piece.tooManyIdentifiers || !scan.Held() || !camf) {
        // Written as found, for a restore once camera information is there.
        Commit(std::move(owned), file);
        return;
    }
    uint64_t unreadable = 0;
    for (const ByteRange& area : piece.unreadableAreas) {
        unreadable += Overlap(area, piece.start, piece.start + scan.Kept());
    }
    if (piece.tooManyAreas) {
        unreadable = piece.unreadable;
    }
    if (!piece.out.Truncate(scan.Kept()) || FinishRestored(piece.out, scan, settings_.camfFile, fs_)) {
        Fail(piece.start, piece.out.Failure());
        return;
    }
    file.kind = RescueKind::Restored;
    file.unreadable = unreadable;
    Commit(std::move(owned), file);
}

} // namespace tamberlin::rescue
