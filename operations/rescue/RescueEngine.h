// The card rescue's stages put together: the scan streams the card and
// accepts whole files, the file table is read as the card passes, and at
// the card's end the joiner puts the photos in pieces together and the
// starts left over are restored; the committer puts each file at its name.
// Internal to operations/.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "core/card/CardLayout.h"
#include "core/card/CardReader.h"
#include "core/card/FileTable.h"
#include "operations/rescue/RescueCard.h"
#include "operations/rescue/RescueCommit.h"
#include "operations/rescue/RescueHeaders.h"
#include "operations/rescue/RescueJoin.h"
#include "operations/rescue/RescueNames.h"
#include "operations/rescue/RescueScan.h"
#include "operations/RestoreX3F.h"

namespace tamberlin::rescue {

// Of the photo starts with no end in reach (kShortestStart), so many are
// written, restored or as found; the rest are counted: a flood of them is
// copies of a header, not photos, and each file written costs a wait for
// the disk.
inline constexpr size_t kMostShortStarts = 32;

// A directory found away from its file's start, kept for the card's end,
// with what the scan knew of it (ScanSink::Loose).
struct KeptDirectory {
    LooseDirectory directory;
    std::optional<Headless> headless;
    std::unique_ptr<Preview> preview;
};

class Engine final : public ScanSink {
public:
    Engine(ByteSource& card, const RescueSettings& settings, RescueListener& listener, FileSystem& fs,
           std::optional<GoodPhoto> like);

    RescueTotals Run();

    // ScanSink
    void Read(const uint8_t* bytes, uint64_t at, size_t size, std::span<const ByteRange> unreadable) override;
    void Found(std::unique_ptr<Output> output, RescuedFile file) override;
    void PieceEnded(std::unique_ptr<Piece> piece) override;
    void Loose(LooseDirectory directory, std::optional<Headless> headless, std::unique_ptr<Preview> preview) override;
    bool MayJoin(uint64_t position, bool startBefore) const override;
    std::optional<Chained> TakeChained(const LooseDirectory& directory) override;
    void Claimed(uint64_t first, uint64_t end) override;
    void Failed(uint64_t position, const IoFailure& why) override { Fail(position, why); }
    bool HasFailed() const override { return totals_.WriteFailed() || committer_.Failed(); }
    unsigned NextNumber() override { return nextNumber_++; }
    bool StopRequested() override { return listener_.StopRequested(); }
    void Progress(uint64_t read, uint64_t size) override;

private:
    // The card's end (RescueEnd.cpp).
    void JoinPieces();
    std::optional<Headless> OverwrittenStart(const LooseDirectory& loose);
    void EndLoose(KeptDirectory& kept, const std::vector<ByteRange>* joined, size_t fits, bool tried);
    void WritePreview(std::unique_ptr<Preview> preview);
    JoinInput JoinGeometry() const;
    std::optional<std::vector<ByteRange>> LiveChain(uint64_t start) const;
    bool ReadJoined(const std::vector<ByteRange>& pieces, uint64_t from, uint64_t to,
                    const std::function<void(const uint8_t*, size_t)>& fed);
    bool PreviewsHold(const LooseDirectory& loose, const std::vector<ByteRange>& pieces);
    bool FitsDirectory(const LooseDirectory& loose, const std::vector<ByteRange>& pieces);
    bool WriteJoined(std::unique_ptr<Piece> start, const Joined& joined, const LooseDirectory& loose);
    void FinishPiece(std::unique_ptr<Piece> piece);
    std::unique_ptr<Piece> TakeOldestPending();
    ScannedCamera CameraOnCard(const Piece& piece, const RestoreScan& scan);

    void Commit(std::unique_ptr<Output> output, RescuedFile file);
    void Name(Output& output, RescueKind kind, uint64_t length);
    void Deliver(bool wait);
    void Fail(uint64_t position, const IoFailure& why, bool afterCommits = true);

    CardReader reader_;
    const RescueSettings& settings_;
    RescueListener& listener_;
    FileSystem& fs_;
    RescueTotals totals_;
    HeaderRepair headers_;
    Scanner scanner_;
    Committer committer_;

    // What the card's file system tells, once its boot sector has passed.
    std::optional<CardLayout> layout_;
    std::optional<FileTableReader> table_;
    TableNames names_;
    // The live photos in pieces the table chains, by where their last byte
    // lies, and how many of its entries were looked at for them.
    std::unordered_map<uint64_t, size_t> chainsByEnd_;
    size_t chainsIndexed_ = 0;
    // The bytes that files found so far take, in the order found.
    std::vector<ByteRange> claims_;
    bool claimsFull_ = false;
    std::vector<KeptDirectory> loose_;
    size_t previewsKept_ = 0;
    // Pieces without a directory, oldest first, each with its number, and
    // the identifiers they hold.
    std::vector<std::unique_ptr<Piece>> pending_;
    size_t pendingIdentifiers_ = 0;
    // Short pieces written without their end (kMostShortStarts).
    size_t shortStartsWritten_ = 0;
    unsigned nextNumber_ = 1;
    std::optional<uint64_t> lastUnreadableEnd_;
};

} // namespace tamberlin::rescue
