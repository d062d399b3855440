#include "operations/rescue/RescueEngine.h"

#include <algorithm>

#include "core/Sectors.h"
#include "core/files/FolderListing.h"
#include "core/files/Paths.h"
#include "operations/rescue/RescueCard.h"

namespace tamberlin {

namespace rescue {

namespace {

// Whole files found (their places on the card); past this many, none are
// joined: what holds the clusters would no longer be known.
constexpr size_t kMostClaims = size_t{1} << 18;
// Directories found apart from their file's start; more are not joined.
constexpr size_t kMostLoose = 256;
// Previews kept with them, in memory; past these they are written at once.
constexpr size_t kMostPreviewsKept = 16;
// Pieces without a directory kept aside until the card's end, in case a
// directory found later joins them to pieces further on: their places and
// the identifiers in them, at most so many of those in all.
constexpr size_t kPendingPieces = 256;
constexpr size_t kPendingIdentifiers = size_t{1} << 16;

} // namespace

Engine::Engine(ByteSource& card, const RescueSettings& settings, RescueListener& listener, FileSystem& fs,
               std::optional<GoodPhoto> like)
    : reader_(card), settings_(settings), listener_(listener), fs_(fs),
      headers_(reader_, std::move(like), fs, JoinPath(settings.outFolder, settings.prefix + "piece")),
      scanner_(reader_, headers_, fs, JoinPath(settings.outFolder, settings.prefix + "piece"), *this),
      committer_(settings.outFolder, settings.prefix, settings.commitInBackground)
{
}

RescueTotals Engine::Run()
{
    totals_.stopped = !scanner_.Run();
    if (!HasFailed() && !totals_.stopped) {
        scanner_.EndOfCard();
        JoinPieces();
        while (!pending_.empty() && !HasFailed()) {
            FinishPiece(TakeOldestPending());
        }
    }
    const size_t open = scanner_.DropOpen();
    if (HasFailed()) {
        // Found, but still waiting to be written when writing failed.
        totals_.notWritten += open;
        for (const auto& piece : pending_) {
            totals_.notWritten += !piece->out.Failed();
        }
    }
    pending_.clear();
    Deliver(true);
    return totals_;
}

void Engine::Read(const uint8_t* bytes, uint64_t at, size_t size, std::span<const ByteRange> unreadable)
{
    for (const ByteRange& range : unreadable) {
        totals_.unreadable += range.Size();
        if (lastUnreadableEnd_ != std::optional(range.first)) {
            ++totals_.unreadableAreas;
        }
        lastUnreadableEnd_ = range.end;
    }
    for (size_t offset = 0; offset + kSectorSize <= size; offset += kSectorSize) {
        const uint8_t* sector = bytes + offset;
        const uint64_t position = at + offset;
        const bool readable = std::none_of(unreadable.begin(), unreadable.end(), [&](const ByteRange& range) {
            return range.first < position + kSectorSize && range.end > position;
        });
        if (table_) {
            table_->Sector(sector, position, readable);
        } else if (readable) {
            // The first file system on the card gives the allocation unit.
            if (const std::optional<CardLayout> layout = ReadBootSector(sector, position, reader_.Size())) {
                layout_ = layout;
                table_.emplace(*layout, reader_.Size(), [this](uint64_t place, uint8_t* into) {
                    return reader_.ReadBytes(place, std::span(into, kSectorSize));
                });
            }
        }
    }
}

void Engine::Progress(uint64_t read, uint64_t size)
{
    Deliver(false);
    listener_.Progress(read, size, totals_.Found());
}

void Engine::Found(std::unique_ptr<Output> output, RescuedFile file)
{
    const RescueKind kind = file.kind;
    if (kind != RescueKind::PreviewOnly) {
        Name(*output, kind, output->Size());
    }
    Commit(std::move(output), std::move(file));
}

void Engine::PieceEnded(std::unique_ptr<Piece> piece)
{
    // Its bytes are read again from the card when it is written: a start
    // kept aside costs no file and little memory.
    piece->Drop();
    pendingIdentifiers_ += piece->identifiers.size();
    if (pendingIdentifiers_ > kPendingIdentifiers) {
        pendingIdentifiers_ -= piece->identifiers.size();
        piece->identifiers.clear();
        piece->tooManyIdentifiers = true;
    }
    piece->identifiers.shrink_to_fit();
    piece->unreadableAreas.shrink_to_fit();
    pending_.push_back(std::move(piece));
    if (pending_.size() > kPendingPieces) {
        FinishPiece(TakeOldestPending());
    }
}

std::unique_ptr<Piece> Engine::TakeOldestPending()
{
    std::unique_ptr<Piece> oldest = std::move(pending_.front());
    pending_.erase(pending_.begin());
    pendingIdentifiers_ -= std::min(pendingIdentifiers_, oldest->identifiers.size());
    return oldest;
}

void Engine::Loose(LooseDirectory directory, std::optional<Headless> headless, std::unique_ptr<Preview> preview)
{
    if (loose_.size() == kMostLoose || (preview != nullptr && previewsKept_ == kMostPreviewsKept)) {
        WritePreview(std::move(preview));
        preview = nullptr;
    }
    if (loose_.size() < kMostLoose) {
        previewsKept_ += preview != nullptr;
        loose_.push_back({std::move(directory), std::move(headless), std::move(preview)});
    }
}

// With no room left to keep a directory, the scan takes the header lost
// that explains it at once.
bool Engine::MayJoin(uint64_t position, bool startBefore) const
{
    return loose_.size() < kMostLoose &&
           (startBefore || std::any_of(pending_.begin(), pending_.end(),
                                       [&](const auto& piece) { return piece->start < position; }));
}

void Engine::WritePreview(std::unique_ptr<Preview> preview)
{
    if (preview != nullptr) {
        const uint64_t section = preview->section, unreadable = preview->unreadable;
        Found(std::move(preview), {section, {}, RescueKind::PreviewOnly, unreadable});
    }
}

std::optional<Chained> Engine::TakeChained(const LooseDirectory& directory)
{
    if (!table_) {
        return std::nullopt;
    }
    const std::vector<TableEntry>& entries = table_->Entries();
    for (; chainsIndexed_ < entries.size(); ++chainsIndexed_) {
        const TableEntry& entry = entries[chainsIndexed_];
        if (entry.live && entry.places.size() > 1 && HasX3FExtension(entry.name)) {
            chainsByEnd_.emplace(entry.places.back().end, chainsIndexed_);
        }
    }
    const auto chain = chainsByEnd_.find(directory.End());
    if (chain == chainsByEnd_.end()) {
        return std::nullopt;
    }
    const TableEntry& entry = entries[chain->second];
    const std::vector<ByteRange>& places = entry.places;
    if (entry.size != directory.FileLength() || places.back().first > directory.position ||
        !FitsDirectory(directory, places)) {
        return std::nullopt;
    }
    const Chained chained{places.front().first, places.back().first};
    std::erase_if(pending_, [&](const auto& piece) {
        if (piece->start != chained.start) {
            return false;
        }
        pendingIdentifiers_ -= std::min(pendingIdentifiers_, piece->identifiers.size());
        return true;
    });
    auto output = std::make_unique<Output>(fs_, chained.start);
    RescuedFile file{chained.start, {}, RescueKind::Whole, 0};
    if (!output->out.OpenNew(JoinPath(settings_.outFolder, settings_.prefix + "piece"))) {
        Fail(chained.start, output->out.Failure());
        return chained;
    }
    for (const ByteRange& place : places) {
        if (!CopyFromCard(reader_, *output, place.first, place.end, file.unreadable)) {
            Fail(chained.start, output->out.Failure());
            return chained;
        }
        Claimed(place.first, place.end);
    }
    Found(std::move(output), file);
    return chained;
}

void Engine::Claimed(uint64_t first, uint64_t end)
{
    if (claims_.size() < kMostClaims) {
        claims_.push_back({first, end});
    } else {
        claimsFull_ = true;
    }
}

// The name the card's file table gives the file that starts at output's
// start.
void Engine::Name(Output& output, RescueKind kind, uint64_t length)
{
    if (!table_) {
        return;
    }
    const bool lengthKnown = kind != RescueKind::Restored && kind != RescueKind::NotRestored;
    output.name = names_.NameFor(*table_, *layout_, output.start, length, lengthKnown);
}

void Engine::Commit(std::unique_ptr<Output> output, RescuedFile file)
{
    if (!output->Settle()) {
        Fail(file.position, output->out.Failure());
        return;
    }
    if (output->name.empty() && output->number == 0) {
        output->number = nextNumber_++;
    }
    file.nameFromTable = !output->name.empty();
    committer_.Add(std::move(output), std::move(file));
    Deliver(false);
}

// Tells the listener of the files now in place, in order.
void Engine::Deliver(bool wait)
{
    for (Committer::Result& result : committer_.Take(wait)) {
        if (!result.committed) {
            Fail(result.file.position, result.why, false);
            continue;
        }
        const RescueKind kind = result.file.kind;
        if (result.file.alreadyThere) {
            ++totals_.alreadyThere;
            totals_.alreadyThereUnfinished += KindInfo(kind).unfinished;
        } else {
            ++totals_.written[kind];
        }
        listener_.Rescued(result.file);
    }
}

// The output of the file at position could not be written: the rescue
// stops, and tells of each output that failed. One that failed while it
// was written is told after the files before it that are still being put
// in place (afterCommits), so that the lines keep the card's order.
void Engine::Fail(uint64_t position, const IoFailure& why, bool afterCommits)
{
    if (afterCommits) {
        Deliver(true);
    }
    if (totals_.notWritten++ == 0) {
        totals_.whyNotWritten = why;
    }
    listener_.WriteFailed(position, why);
}

} // namespace rescue

RescueTotals RescueCard(ByteSource& card, const RescueSettings& settings, RescueListener& listener, FileSystem& fs)
{
    std::optional<rescue::GoodPhoto> like;
    if (!settings.likeFile.empty()) {
        like = rescue::ReadGoodPhoto(settings.likeFile, fs);
    }
    rescue::Engine engine(card, settings, listener, fs, std::move(like));
    return engine.Run();
}

RescueRun Rescue(const std::string& cardPath, const RescueSettings& settings, RescueListener& listener, FileSystem& fs)
{
    RescueRun run;
    OpenedCard card = fs.OpenCard(cardPath);
    if (card.source == nullptr) {
        run.refused = card.failure == CardFailure::NotAllowed ? RescueRefusal::CardNotAllowed
                      : card.failure == CardFailure::NotACard ? RescueRefusal::NotACard
                                                              : RescueRefusal::CardMissing;
        return run;
    }
    // Before anything is read or made: a folder made on a failing card
    // already writes to it.
    if (fs.FolderLiesOn(settings.outFolder, cardPath)) {
        run.refused = RescueRefusal::FolderOnCard;
        return run;
    }
    if (!settings.likeFile.empty() && !rescue::ReadGoodPhoto(settings.likeFile, fs)) {
        run.refused = RescueRefusal::LikeNotUsable;
        run.likeVersion = rescue::UnknownHeaderVersion(settings.likeFile, fs);
        return run;
    }
    ClearIoFailure();
    if (!fs.MakeFolders(settings.outFolder)) {
        run.refused = RescueRefusal::FolderNotMade;
        run.why = LastIoFailure();
        return run;
    }
    // Known before the card is read, not after it: a card's lock switch, a
    // read-only mount or a folder of another user lets no photo be written.
    if (const std::optional<IoFailure> why = WhyCannotWriteIn(fs, settings.outFolder)) {
        run.refused = RescueRefusal::FolderRefuses;
        run.why = *why;
        return run;
    }
    run.totals = RescueCard(*card.source, settings, listener, fs);
    return run;
}

} // namespace tamberlin
