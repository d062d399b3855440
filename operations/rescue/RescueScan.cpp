#include "operations/rescue/RescueScan.h"

#include <algorithm>
#include <cstring>

#include "core/Sectors.h"
#include "core/x3f/SectionScan.h"
#include "core/x3f/X3FHeader.h"
#include "core/x3f/X3FRules.h"

namespace tamberlin::rescue {

namespace {

// One read of the card; a multiple of every sector size.
constexpr size_t kReadSize = size_t{4} << 20;
constexpr uint64_t kSmallestRead = 64 * 1024;
// Bytes read ahead of the scan: what a header's fields or a directory's
// entries and pointer need beyond the position where they are found.
constexpr size_t kLookAhead = size_t{16} << 10;
// How many pieces without a directory are followed at once.
constexpr size_t kOpenPieces = 2;

} // namespace

Scanner::Scanner(CardReader& card, HeaderRepair& headers, FileSystem& fs, std::string scratch, ScanSink& sink)
    : card_(card), headers_(headers), fs_(fs), scratch_(std::move(scratch)), sink_(sink)
{
}

bool Scanner::InUnreadable(uint64_t position) const
{
    const auto after = std::upper_bound(unreadable_.begin(), unreadable_.end(), position,
                                        [](uint64_t at, const ByteRange& range) { return at < range.first; });
    return after != unreadable_.begin() && std::prev(after)->end > position;
}

bool Scanner::Run()
{
    // A small card gets a small buffer; a multiple of every sector size.
    // Two buffers: the card is read into one while the other is scanned,
    // so that a card that reads slower than it is scanned never waits.
    const auto readSize = static_cast<size_t>(std::min<uint64_t>(kReadSize, RoundUp(card_.Size(), kSmallestRead)));
    std::unique_ptr<uint8_t[]> buffers[2] = {std::make_unique_for_overwrite<uint8_t[]>(kLookAhead + readSize),
                                             std::make_unique_for_overwrite<uint8_t[]>(kLookAhead + readSize)};
    size_t current = 0;
    std::vector<ByteRange> fresh;
    bool reading = !card_.AtEnd();
    // A read under way when the rescue ends is waited for: it fills a buffer
    // of this function's.
    struct Drain {
        CardReader& card;
        bool& reading;
        ~Drain()
        {
            std::vector<ByteRange> dropped;
            if (reading) {
                card.EndNext(dropped);
            }
        }
    } drain{card_, reading};
    if (reading) {
        card_.BeginNext(std::span(buffers[current].get() + kLookAhead, readSize));
    }
    while (reading && !Failed()) {
        fresh.clear();
        const uint64_t readAt = card_.Position();
        const size_t got = card_.EndNext(fresh);
        reading = false;
        uint8_t* bytes = buffers[current].get() + kLookAhead;
        // What was not scanned yet stays in front of the new bytes.
        if (length_ != 0) {
            std::memmove(bytes - length_, base_, length_);
        }
        base_ = bytes - length_;
        if (!card_.AtEnd() && !sink_.StopRequested()) {
            card_.BeginNext(std::span(buffers[1 - current].get() + kLookAhead, readSize));
            reading = true;
        }
        sink_.Read(bytes, readAt, got, fresh);
        length_ += got;
        NoteUnreadable(fresh);
        const uint64_t scanned = card_.AtEnd() ? End() : End() - std::min<uint64_t>(kLookAhead, length_);
        Scan(start_, scanned);
        AdvanceAll(scanned);
        sink_.Progress(card_.Position(), card_.Size());
        base_ = At(scanned);
        length_ = static_cast<size_t>(End() - scanned);
        start_ = scanned;
        std::erase_if(unreadable_, [&](const ByteRange& range) { return range.end <= start_; });
        current = 1 - current;
        if (!reading && !card_.AtEnd()) {
            return false; // the listener asked to stop
        }
    }
    return true;
}

void Scanner::NoteUnreadable(const std::vector<ByteRange>& fresh)
{
    for (const ByteRange& range : fresh) {
        if (unreadable_.empty() || unreadable_.back().end != range.first) {
            unreadable_.push_back(range);
        } else {
            unreadable_.back().end = range.end;
        }
    }
}

void Scanner::EndOfCard()
{
    EndPreview(End());
    ReleaseHeldPreview();
    EndPiecesAt(End());
}

size_t Scanner::DropOpen()
{
    size_t open = 0;
    for (const auto& piece : pieces_) {
        open += !piece->out.Failed();
    }
    for (const Preview* preview : {static_cast<const Preview*>(preview_.get()), previews_.Held()}) {
        open += preview != nullptr && !preview->out.Failed();
    }
    pieces_.clear();
    blind_.reset();
    preview_.reset();
    previews_.Release();
    return open;
}

void Scanner::Scan(uint64_t from, uint64_t to)
{
    // Headers lie on sectors (cameras start every file on one), identifiers
    // on the 4-byte grid; both are met in the card's order.
    uint64_t nextSector = RoundUp(from, kSectorSize);
    // Where unreadable areas begin: a file may begin there too.
    auto area = std::lower_bound(unreadable_.begin(), unreadable_.end(), from,
                                 [](const ByteRange& range, uint64_t at) { return range.first < at; });
    const auto headersUpTo = [&](uint64_t end) {
        for (; nextSector < end && !Failed(); nextSector += kSectorSize) {
            if (nextSector < claimedUpTo_) {
                continue;
            }
            if (Holds(nextSector, HeaderFieldsSize) && IsCameraHeader({At(nextSector), HeaderFieldsSize})) {
                OnHeader(nextSector);
            }
            for (; area != unreadable_.end() && area->first <= nextSector; ++area) {
                if (area->first == nextSector && blind_ == nullptr && !Failed()) {
                    OnUnreadable(nextSector);
                }
            }
        }
    };
    ForEachIdentifier(At(from), static_cast<size_t>(to - from), from, [&](uint64_t at, char kind) {
        headersUpTo(at + 1);
        if (!Failed() && at >= claimedUpTo_) {
            OnIdentifier(at, kind);
        }
    });
    headersUpTo(to);
}

std::unique_ptr<Piece> Scanner::OpenPiece(uint64_t at)
{
    auto piece = std::make_unique<Piece>(fs_, at);
    piece->Begin(scratch_);
    return piece;
}

void Scanner::OnUnreadable(uint64_t at)
{
    AdvanceAll(at);
    blind_ = OpenPiece(at);
}

void Scanner::OnHeader(uint64_t at)
{
    AdvanceAll(at);
    EndPreview(at);
    ReleaseHeldPreview();
    blind_.reset();
    if (pieces_.size() == kOpenPieces) {
        // Two headers on without a directory: the oldest piece's end is lost.
        const uint64_t next = pieces_[1]->start;
        EndPiece(Oldest(), next);
    }
    if (Failed()) {
        return;
    }
    if (auto piece = OpenPiece(at)) {
        pieces_.push_back(std::move(piece));
    }
    emptySince_.reset();
}

void Scanner::OnIdentifier(uint64_t at, char kind)
{
    const auto note = [&](Piece& piece) {
        if (piece.identifiers.size() < kMostIdentifiers) {
            piece.identifiers.push_back({static_cast<uint32_t>(at - piece.start), kind});
        } else {
            piece.tooManyIdentifiers = true;
        }
    };
    for (const auto& piece : pieces_) {
        note(*piece);
    }
    if (blind_ != nullptr) {
        note(*blind_);
    }
    if (preview_ != nullptr && IsSectionKind(kind)) {
        // A preview runs up to the next section, as restore's lengths do.
        AdvanceAll(at);
        EndPreview(at, true);
    }
    if (kind == SectionDirectory) {
        TryDirectory(at);
    }
    // A preview only of data that starts as a JPEG stream does: a section
    // that merely says so gives none.
    if (kind == SectionImage && pieces_.empty() && preview_ == nullptr && !Failed() && Holds(at, ImageHeaderSize + 3) &&
        At(at)[DataFormatOffset] == ImageFormatJpeg && std::memcmp(At(at + ImageHeaderSize), "\xFF\xD8\xFF", 3) == 0) {
        StartPreview(at);
    }
}

void Scanner::StartPreview(uint64_t at)
{
    preview_ = std::make_unique<Preview>(fs_, at + ImageHeaderSize, at, U32LE(At(at) + ImageColumnsOffset),
                                         U32LE(At(at) + ImageColumnsOffset + 4));
    preview_->Begin(scratch_);
    emptySince_.reset();
}

bool Scanner::SectionsStandInPiece(const Piece& piece, uint64_t pointer, const uint8_t* entries, uint64_t count) const
{
    return SectionsStandWhereListed(entries, count, pointer, [&](uint64_t offset) {
        const auto found = std::lower_bound(piece.identifiers.begin(), piece.identifiers.end(), offset,
                                            [](const Identifier& id, uint64_t wanted) { return id.offset < wanted; });
        if (found != piece.identifiers.end() && found->offset == offset) {
            return Probed{Seen::Letter, found->kind};
        }
        // An identifier that could not be read is not held against the
        // directory; one that was read and is not there is.
        const uint64_t at = piece.start + offset;
        const bool unread = std::any_of(piece.unreadableAreas.begin(), piece.unreadableAreas.end(),
                                        [&](const ByteRange& area) { return Overlap(area, at, at + 4) != 0; });
        return Probed{unread && !piece.tooManyIdentifiers ? Seen::Unknown : Seen::Nothing};
    });
}

void Scanner::TryDirectory(uint64_t at)
{
    if (!Holds(at, DirectoryHeaderSize)) {
        return;
    }
    const std::optional<uint64_t> count = DirectoryEntryCount(At(at));
    if (!count) {
        return;
    }
    const uint64_t pointerAt = at + DirectoryHeaderSize + DirectoryEntrySize * *count;
    if (!Holds(pointerAt, DirectoryPointerSize)) {
        return;
    }
    const uint64_t pointer = U32LE(At(pointerAt));
    if (pointer > at || (at - pointer) % kSectorSize != 0) {
        return;
    }
    const uint64_t start = at - pointer;
    const uint64_t end = pointerAt + DirectoryPointerSize;
    // Unreadable areas up to here count in the check.
    AdvanceAll(at);
    if (Failed()) {
        return;
    }
    const uint8_t* entries = At(at) + DirectoryHeaderSize;
    LooseDirectory directory{at, pointer, std::vector<uint8_t>(entries, entries + *count * DirectoryEntrySize)};
    // A live file's chain is its photo, ahead of any reading of offsets.
    if (const std::optional<Chained> chained = sink_.TakeChained(directory)) {
        TookChained(*chained, end);
        return;
    }
    // Kept for the card's end, where the pieces of its file are looked for.
    const auto loose = [&](std::optional<Headless> headless = std::nullopt) {
        sink_.Loose(std::move(directory), std::move(headless), previews_.TakeFrom(start));
    };
    const auto found = std::find_if(pieces_.begin(), pieces_.end(), [&](const auto& p) { return p->start == start; });
    if (found == pieces_.end() && blind_ != nullptr && blind_->start == start) {
        if (!TakeBlind(at, pointer, entries, *count, end)) {
            loose();
        }
        return;
    }
    if (found == pieces_.end()) {
        // Its start may lie under the end of the last file found, which
        // began before it: that file's bytes overwrote its header. A start
        // under a whole file is no file's.
        std::optional<Headless> headless;
        if (start >= claimedUpTo_ || claimedFrom_ < start) {
            headless = headers_.Check(start, at, entries, *count, end, claimedUpTo_);
        }
        // Its offset is one reading among others: where a photo's start
        // is kept aside before it, a way of joining them may fit, and wins.
        if (headless && !MayJoin(at)) {
            TakeHeadless(*headless);
        } else {
            loose(std::move(headless));
            ReleaseHeldPreview();
        }
        return;
    }
    if (!SectionsStandInPiece(**found, pointer, entries, *count)) {
        loose();
        return;
    }
    std::unique_ptr<Piece> whole = std::move(*found);
    pieces_.erase(found);
    TakeWhole(std::move(whole), end);
}

bool Scanner::MayJoin(uint64_t position) const
{
    return sink_.MayJoin(position, (blind_ != nullptr && blind_->start < position) ||
                                       std::any_of(pieces_.begin(), pieces_.end(),
                                                   [&](const auto& piece) { return piece->start < position; }));
}

// The live photo chained from chained.start is taken: the piece its header
// opened is its; pieces that began before its last piece end there; its
// preview, if held, is part of it.
void Scanner::TookChained(const Chained& chained, uint64_t end)
{
    std::erase_if(pieces_, [&](const auto& piece) {
        return piece->start == chained.start || (piece->start >= chained.lastPiece && piece->start < end);
    });
    if (blind_ != nullptr && (blind_->start == chained.start || blind_->start >= chained.lastPiece)) {
        blind_.reset();
    }
    EndPiecesAt(chained.lastPiece);
    previews_.DropFrom(chained.lastPiece);
    ReleaseHeldPreview();
    claimedFrom_ = chained.lastPiece;
    claimedUpTo_ = end;
}

// The file that began where the card could not be read, when the
// directory at at names its start: whole, or, when its header is among the
// sectors that could not be read, mended as a header lost any other way,
// never "whole". False when its sections do not stand where listed.
bool Scanner::TakeBlind(uint64_t at, uint64_t pointer, const uint8_t* entries, uint64_t count, uint64_t end)
{
    if (!SectionsStandInPiece(*blind_, pointer, entries, count)) {
        return false;
    }
    if (HeaderUnread(*blind_, HeaderLength(entries, count))) {
        Headless headless{blind_->start, at, end, std::vector<uint8_t>(entries, entries + count * DirectoryEntrySize)};
        headless.headerUnreadable = true;
        blind_.reset();
        TakeHeadless(headless);
    } else {
        TakeWhole(std::move(blind_), end);
    }
    return true;
}

// Whether any of the piece's first length bytes could not be read.
bool Scanner::HeaderUnread(const Piece& piece, uint64_t length) const
{
    return std::any_of(piece.unreadableAreas.begin(), piece.unreadableAreas.end(),
                       [&](const ByteRange& area) { return Overlap(area, piece.start, piece.start + length) != 0; });
}

// The file from whole's start to end is whole: written as it is.
void Scanner::TakeWhole(std::unique_ptr<Piece> whole, uint64_t end)
{
    const uint64_t start = whole->start;
    // Headers after its start lay inside it; pieces before it end where it begins.
    std::erase_if(pieces_, [&](const auto& piece) { return piece->start > start; });
    if (blind_ != nullptr && blind_->start > start) {
        blind_.reset();
    }
    EndPiecesAt(start);
    if (Failed() || !MoveTo(*whole, end)) {
        return;
    }
    ReleaseHeldPreview();
    claimedFrom_ = start;
    claimedUpTo_ = end;
    sink_.Claimed(start, end);
    const uint64_t unreadable = whole->unreadable;
    sink_.Found(std::move(whole), {start, {}, RescueKind::Whole, unreadable});
}

// A file whose header is lost: pieces that began before it end where it
// begins; headers after its start lay inside it; its preview, if held, is
// part of it.
void Scanner::TakeHeadless(const Headless& headless)
{
    const uint64_t start = headless.start;
    std::erase_if(pieces_, [&](const auto& piece) { return piece->start > start; });
    if (blind_ != nullptr && blind_->start >= start) {
        blind_.reset();
    }
    EndPiecesAt(start);
    const unsigned number = previews_.DropFrom(start);
    ReleaseHeldPreview();
    if (!Failed() && WriteHeaderLost(headers_, headless, number, sink_)) {
        claimedFrom_ = start;
        claimedUpTo_ = headless.end;
    }
}

bool WriteHeaderLost(HeaderRepair& headers, const Headless& headless, std::optional<unsigned> number, ScanSink& sink)
{
    RescuedFile file{headless.start, {}, RescueKind::HeaderLost, 0};
    IoFailure why;
    std::unique_ptr<Output> output = headers.Write(headless, file, why);
    if (output == nullptr) {
        sink.Failed(headless.start, why);
        return false;
    }
    output->number = number ? *number : sink.NextNumber();
    sink.Claimed(headless.start, headless.end);
    sink.Found(std::move(output), file);
    return true;
}

} // namespace tamberlin::rescue
