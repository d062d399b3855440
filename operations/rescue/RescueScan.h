// The rescue's first stage: the card read once from start to end, and the
// files in it accepted as they pass. A header opens a piece; the directory
// that names the piece's start, with every section where it says, makes it
// a whole file. A directory that names a start without a header goes to
// the header repair; one that names no start is kept for the joiner. An
// image section that no header claims is a preview. Internal to
// operations/.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "core/card/CardReader.h"
#include "operations/rescue/RescueCard.h"
#include "operations/rescue/RescueHeaders.h"
#include "operations/rescue/RescueOutput.h"
#include "operations/rescue/RescuePreviews.h"

namespace tamberlin::rescue {

// A live photo in pieces that the card's table chains: where its first
// byte and its last piece lie.
struct Chained {
    uint64_t start = 0;
    uint64_t lastPiece = 0;
};

// What the scan hands on as it goes.
class ScanSink {
public:
    virtual ~ScanSink() = default;
    // Every read, before it is scanned: the card's bytes [at, at + size),
    // with the unreadable areas among them.
    virtual void Read(const uint8_t* bytes, uint64_t at, size_t size, std::span<const ByteRange> unreadable) = 0;
    // A file complete: whole, its header lost, or a preview.
    virtual void Found(std::unique_ptr<Output> output, RescuedFile file) = 0;
    // A piece whose directory did not follow: kept for the card's end.
    virtual void PieceEnded(std::unique_ptr<Piece> piece) = 0;
    // A directory whose file does not begin where it says, kept for the
    // card's end: the header lost at its start that would explain it, when
    // one would, and the preview held that lies in its file.
    virtual void Loose(LooseDirectory directory, std::optional<Headless> headless, std::unique_ptr<Preview> preview) = 0;
    // Whether a directory at position may be joined at the card's end to
    // a photo's start before it: one kept aside there, or startBefore, one
    // the scan holds; and whether there is room to keep the directory.
    virtual bool MayJoin(uint64_t position, bool startBefore) const = 0;
    // The directory is a live file's, whose chain the card's table gives:
    // the file is taken from its chain when its sections stand there.
    virtual std::optional<Chained> TakeChained(const LooseDirectory& directory) = 0;
    // The card's bytes [first, end) are a file found.
    virtual void Claimed(uint64_t first, uint64_t end) = 0;
    // The output of the file at position could not be written.
    virtual void Failed(uint64_t position, const IoFailure& why) = 0;
    virtual bool HasFailed() const = 0;
    // A number for an output in card order.
    virtual unsigned NextNumber() = 0;
    // Asked after every read.
    virtual bool StopRequested() = 0;
    virtual void Progress(uint64_t read, uint64_t size) = 0;
};

// Writes the photo whose header was lost, its header mended where it can
// be, and hands it to sink as a file found that holds its bytes on the
// card. Its number among the outputs is number (0: given when it is put in
// place), or without one the sink's next. False when the output failed:
// sink was told.
bool WriteHeaderLost(HeaderRepair& headers, const Headless& headless, std::optional<unsigned> number, ScanSink& sink);

class Scanner {
public:
    Scanner(CardReader& card, HeaderRepair& headers, FileSystem& fs, std::string scratch, ScanSink& sink);

    // Reads the card through; false when the listener stopped it.
    bool Run();
    // At the card's end: every output still open ends there.
    void EndOfCard();
    // Outputs still open, for a rescue that failed or stopped: how many were
    // waiting to be written, and then dropped.
    size_t DropOpen();

private:
    uint64_t End() const { return start_ + length_; }
    const uint8_t* At(uint64_t position) const { return base_ + (position - start_); }
    bool Holds(uint64_t position, uint64_t count) const { return position >= start_ && position + count <= End(); }
    bool InUnreadable(uint64_t position) const;
    bool Failed() const { return sink_.HasFailed(); }

    void NoteUnreadable(const std::vector<ByteRange>& fresh);
    void Scan(uint64_t from, uint64_t to);
    void OnHeader(uint64_t at);
    void OnUnreadable(uint64_t at);
    void OnIdentifier(uint64_t at, char kind);
    void TryDirectory(uint64_t at);
    bool SectionsStandInPiece(const Piece& piece, uint64_t pointer, const uint8_t* entries, uint64_t count) const;
    bool TakeBlind(uint64_t at, uint64_t pointer, const uint8_t* entries, uint64_t count, uint64_t end);
    bool HeaderUnread(const Piece& piece, uint64_t length) const;
    void TakeWhole(std::unique_ptr<Piece> whole, uint64_t end);
    void TookChained(const Chained& chained, uint64_t end);
    bool MayJoin(uint64_t position) const;
    void TakeHeadless(const Headless& headless);
    void StartPreview(uint64_t at);

    // RescueScanEnds.cpp
    void AdvanceAll(uint64_t to);
    void EndInEmptySpace(uint64_t to);
    bool MoveTo(Output& output, uint64_t to);
    std::unique_ptr<Piece> OpenPiece(uint64_t at);

    void EndPiecesAt(uint64_t at);
    std::unique_ptr<Piece> Oldest();
    void EndPiece(std::unique_ptr<Piece> piece, uint64_t at);
    void EndPreview(uint64_t at, bool atSection = false);
    void ReleaseHeldPreview();

    CardReader& card_;
    HeaderRepair& headers_;
    FileSystem& fs_;
    std::string scratch_; // where outputs are started
    ScanSink& sink_;

    // The buffer: card bytes [start_, start_ + length_).
    const uint8_t* base_ = nullptr;
    uint64_t start_ = 0;
    size_t length_ = 0;
    std::vector<ByteRange> unreadable_; // those that reach into the buffer

    std::vector<std::unique_ptr<Piece>> pieces_; // oldest first
    // A file may start where the card could not be read, its header lost
    // with the sector: followed until its directory claims it, and dropped
    // at the next header otherwise.
    std::unique_ptr<Piece> blind_;
    std::unique_ptr<Preview> preview_;
    // The previews complete, held back until it is clear that the rest of
    // their photo was not found after all.
    PhotoPreviews previews_;
    uint64_t claimedFrom_ = 0, claimedUpTo_ = 0; // the last whole file's start and end
    uint64_t emptyCheckedTo_ = 0;
    std::optional<uint64_t> emptySince_;
};

} // namespace tamberlin::rescue
