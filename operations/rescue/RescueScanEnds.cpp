// The scan's other half: where what it follows ends. Pieces end at the
// next header, at a file found whole, or where empty space begins; a
// preview at the next section. Internal to operations/.
#include <algorithm>

#include "core/Sectors.h"
#include "operations/rescue/RescueScan.h"

namespace tamberlin::rescue {

namespace {

// How long a piece or a preview may grow. No camera writes an X3F file of
// a gigabyte.
constexpr uint64_t kLongestPiece = uint64_t{1} << 30;
constexpr uint64_t kLongestPreview = uint64_t{64} << 20;
// A file that may start at an unreadable sector is followed only as far as
// the largest photos go: most such places start no file at all.
constexpr uint64_t kLongestBlind = uint64_t{256} << 20;
// Empty sectors (all zeros, or all ones as erased flash reads) for this
// long end a piece without a directory: a fresh card's free space would
// otherwise run into it up to the end of the card.
constexpr uint64_t kEmptyRun = uint64_t{8} << 20;

} // namespace

// Brings the output's bytes up to the card's position to: the buffer's
// bytes are appended, or the ones past to are cut off again.
bool Scanner::MoveTo(Output& output, uint64_t to)
{
    if (to > output.written) {
        for (const ByteRange& range : unreadable_) {
            if (Overlap(range, output.written, to) != 0) {
                output.Unread({std::max(range.first, output.written), std::min(range.end, to)});
            }
        }
        output.Append(At(output.written), static_cast<size_t>(to - output.written));
        output.written = to;
    } else if (to < output.written) {
        output.Cut(to - output.start);
        output.written = to;
    }
    if (output.Failed()) {
        sink_.Failed(output.start, output.out.Failure());
        return false;
    }
    return true;
}

void Scanner::EndInEmptySpace(uint64_t to)
{
    // Empty space ends what has no directory to end it, and a photo whose
    // previews are held.
    if (pieces_.empty() && preview_ == nullptr && blind_ == nullptr && previews_.Held() == nullptr) {
        emptySince_.reset();
        emptyCheckedTo_ = to;
        return;
    }
    uint64_t sector = RoundDown(std::max(emptyCheckedTo_, start_), kSectorSize);
    for (; sector + kSectorSize <= to; sector += kSectorSize) {
        // Unreadable sectors are zeros too, but are no sign of free space.
        if (!IsEmptySector(At(sector)) || InUnreadable(sector)) {
            emptySince_.reset();
            continue;
        }
        if (!emptySince_) {
            emptySince_ = sector;
        }
        if (sector + kSectorSize - *emptySince_ >= kEmptyRun) {
            const uint64_t since = *emptySince_;
            EndPreview(since);
            ReleaseHeldPreview(); // empty space lies in no photo
            EndPiecesAt(since);
            blind_.reset();
            emptySince_.reset();
            if (Failed()) {
                return;
            }
        }
    }
    emptyCheckedTo_ = std::max(emptyCheckedTo_, sector);
}

void Scanner::AdvanceAll(uint64_t to)
{
    EndInEmptySpace(to);
    if (Failed()) {
        return;
    }
    if (preview_ != nullptr && to > preview_->start && to - preview_->start > kLongestPreview) {
        EndPreview(preview_->start + kLongestPreview);
    }
    while (!pieces_.empty() && to > pieces_.front()->start && to - pieces_.front()->start > kLongestPiece) {
        const uint64_t end = pieces_.front()->start + kLongestPiece;
        EndPiece(Oldest(), end);
    }
    // Forward only: a preview starts after its section's header.
    if (blind_ != nullptr && to > blind_->start && to - blind_->start > kLongestBlind) {
        blind_.reset();
    }
    for (const auto& piece : pieces_) {
        if (Failed() || (to > piece->written && !MoveTo(*piece, to))) {
            return;
        }
    }
    if (blind_ != nullptr && to > blind_->written && !MoveTo(*blind_, to)) {
        return;
    }
    if (preview_ != nullptr && !Failed() && to > preview_->written) {
        MoveTo(*preview_, to);
    }
}

void Scanner::EndPiecesAt(uint64_t at)
{
    // Each piece ends where the next one begins; the last one at at.
    while (!pieces_.empty() && !Failed()) {
        const uint64_t end = std::max(pieces_.size() > 1 ? pieces_[1]->start : at, pieces_.front()->start);
        EndPiece(Oldest(), end);
    }
}

std::unique_ptr<Piece> Scanner::Oldest()
{
    std::unique_ptr<Piece> oldest = std::move(pieces_.front());
    pieces_.erase(pieces_.begin());
    return oldest;
}

void Scanner::EndPiece(std::unique_ptr<Piece> piece, uint64_t at)
{
    if (Failed() || !MoveTo(*piece, at)) {
        return;
    }
    piece->number = sink_.NextNumber(); // its place in card order, whenever it is written
    sink_.PieceEnded(std::move(piece));
}

// The preview ends at at: where the next section begins (atSection), or
// where something else does, a preview then running into whatever lies
// between.
void Scanner::EndPreview(uint64_t at, bool atSection)
{
    if (preview_ == nullptr || Failed()) {
        return;
    }
    std::unique_ptr<Preview> preview = std::move(preview_);
    if (at <= preview->start || !MoveTo(*preview, at)) {
        return; // nothing of it: no file
    }
    preview->endsAtSection = atSection;
    if (!previews_.SamePhoto(*preview)) {
        ReleaseHeldPreview();
        preview->number = sink_.NextNumber();
    }
    previews_.Hold(std::move(preview));
}

void Scanner::ReleaseHeldPreview()
{
    if (Failed() || previews_.Held() == nullptr) {
        return;
    }
    std::unique_ptr<Preview> held = previews_.Release();
    const uint64_t section = held->section, unreadable = held->unreadable;
    sink_.Found(std::move(held), {section, {}, RescueKind::PreviewOnly, unreadable});
}

} // namespace tamberlin::rescue
