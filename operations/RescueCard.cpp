#include "operations/RescueCard.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>
#include <cstring>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "core/CardLayout.h"
#include "core/CardReader.h"
#include "core/FileAccess.h"
#include "core/Paths.h"
#include "core/SectionScan.h"
#include "core/X3FContainer.h"
#include "operations/RescueOutput.h"
#include "operations/RescuePreviews.h"
#include "operations/RestoreX3F.h"

namespace tamberlin {

namespace {

// One read of the card; a multiple of every sector size.
constexpr size_t kReadSize = size_t{4} << 20;
constexpr uint64_t kSmallestRead = 64 * 1024;
// Bytes read ahead of the scan: what a header's fields or a directory's
// entries and pointer need beyond the position where they are found.
constexpr size_t kLookAhead = size_t{16} << 10;
// A directory with more entries is not an X3F directory: cameras write a
// handful. 12 bytes each, they fit the look-ahead.
constexpr uint64_t kMostEntries = 1000;
// Cameras start every file on a sector of the card.
constexpr uint64_t kFileAlignment = 512;
// A file's header and its first fields, up to the image's rotation.
constexpr size_t kHeaderFields = 40;
// An image section's width in its header, its height after it.
constexpr uint64_t kImageColumnsOffset = 16;

// Bounds that keep memory flat whatever the card holds: the identifiers one
// piece remembers, the unreadable areas it remembers, how many pieces
// without a directory are followed at once, and how long a piece or a
// preview may grow. No camera writes an X3F file of a gigabyte.
constexpr size_t kMostIdentifiers = size_t{1} << 16;
constexpr size_t kMostAreas = 4096;
constexpr size_t kOpenPieces = 2;
constexpr uint64_t kLongestPiece = uint64_t{1} << 30;
constexpr uint64_t kLongestPreview = uint64_t{64} << 20;
// A file that may start at an unreadable sector is followed only as far as
// the largest photos go: most such places start no file at all.
constexpr uint64_t kLongestBlind = uint64_t{256} << 20;
// Empty sectors (all zeros, or all ones as erased flash reads) for this
// long end a piece without a directory: a fresh card's free space would
// otherwise run into it up to the end of the card.
constexpr uint64_t kEmptyRun = uint64_t{8} << 20;
constexpr uint64_t kSector = 512;
// Pieces without a directory kept aside until the card's end, in case a
// directory found later joins them to pieces further on.
constexpr size_t kPendingPieces = 16;
// Directories found apart from their file's start; whole files found (their
// places on the card); more are not joined.
constexpr size_t kMostLoose = 256;
constexpr size_t kMostClaims = size_t{1} << 18;
// Cameras write a file in one piece where the card has room; a file in
// more pieces than this is not joined.
constexpr size_t kMostPieces = 4096;
// Files start on clusters; the largest cluster taken when inferring it.
constexpr uint64_t kLargestCluster = uint64_t{1} << 20;
constexpr size_t kCopySize = size_t{1} << 20;

uint32_t U32At(const uint8_t* bytes)
{
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// "FOVb" and fields a camera could have written: a known major version, an
// image of some size, a rotation in quarter turns.
bool IsHeader(const uint8_t* bytes)
{
    if (std::memcmp(bytes, "FOVb", 4) != 0) {
        return false;
    }
    const uint32_t version = U32At(bytes + 4);
    const uint32_t columns = U32At(bytes + 28);
    const uint32_t rows = U32At(bytes + 32);
    const uint32_t rotation = U32At(bytes + 36);
    const uint32_t major = version >> 16;
    return major >= 1 && major <= 15 && (version & 0xFFFF) < 256 && columns >= 1 && columns <= 65535 && rows >= 1 &&
           rows <= 65535 && (rotation == 0 || rotation == 90 || rotation == 180 || rotation == 270);
}

bool IsEmptySector(const uint8_t* bytes)
{
    const uint8_t first = bytes[0];
    if (first != 0 && first != 0xFF) {
        return false;
    }
    uint8_t differ = 0;
    for (size_t i = 0; i < kSector; ++i) {
        differ |= static_cast<uint8_t>(bytes[i] ^ first);
    }
    return differ == 0;
}

// The identifier letter a directory entry's type must find at its offset;
// 0 for types of which any letter will do.
char LetterOf(const uint8_t* type)
{
    if (std::memcmp(type, TypeProperties.data(), 4) == 0) {
        return SectionProperties;
    }
    if (std::memcmp(type, TypeImage.data(), 4) == 0) {
        return SectionImage;
    }
    if (std::memcmp(type, TypeCamf.data(), 4) == 0) {
        return SectionCamf;
    }
    return 0;
}

// The first section's offset in the directory's entries: the header runs
// up to there.
uint64_t FirstSection(const uint8_t* entries, uint64_t count)
{
    uint64_t first = UINT32_MAX;
    for (uint64_t i = 0; i < count; ++i) {
        first = std::min<uint64_t>(first, U32At(entries + i * DirectoryEntrySize));
    }
    return first;
}

// A header longer than this is no camera's.
constexpr uint64_t kLongestHeader = 64 * 1024;

// The header of a good photo (its bytes up to its first section), for
// photos from the same camera whose own was lost.
std::optional<std::vector<uint8_t>> LendableHeader(const std::string& path, FileSystem& fs)
{
    InputFile file(fs);
    if (!file.Open(path) || file.Size() < kHeaderFields + DirectoryHeaderSize + DirectoryPointerSize) {
        return std::nullopt;
    }
    const uint64_t size = file.Size();
    file.Seek(size - DirectoryPointerSize);
    const uint64_t pointer = file.ReadU32LE();
    if (pointer + DirectoryHeaderSize + DirectoryPointerSize > size) {
        return std::nullopt;
    }
    const uint64_t count = (size - DirectoryPointerSize - pointer - DirectoryHeaderSize) / DirectoryEntrySize;
    if (count == 0 || count > kMostEntries) {
        return std::nullopt;
    }
    std::vector<uint8_t> entries(static_cast<size_t>(count * DirectoryEntrySize));
    file.Seek(pointer + DirectoryHeaderSize);
    if (file.Read(entries.data(), entries.size()) != entries.size()) {
        return std::nullopt;
    }
    const uint64_t length = FirstSection(entries.data(), count);
    if (length < kHeaderFields || length > kLongestHeader || length > pointer) {
        return std::nullopt;
    }
    std::vector<uint8_t> header(static_cast<size_t>(length));
    file.Seek(0);
    if (file.Read(header.data(), header.size()) != header.size() || file.Failed() || !IsHeader(header.data())) {
        return std::nullopt;
    }
    return header;
}

uint64_t Overlap(const ByteRange& range, uint64_t first, uint64_t end)
{
    const uint64_t from = std::max(range.first, first);
    const uint64_t to = std::min(range.end, end);
    return to > from ? to - from : 0;
}

struct Identifier {
    uint32_t offset; // from the start of its piece
    char kind;
};

using rescue::Output;
using rescue::Preview;

// From a header on: either its directory turns up and it is a whole file,
// or it ends at the next header, the next whole file, or empty space, and
// is restored.
struct Piece : Output {
    using Output::Output;

    void Unread(const ByteRange& part) override
    {
        unreadable += part.Size();
        if (!unreadableAreas.empty() && unreadableAreas.back().end == part.first) {
            unreadableAreas.back().end = part.end;
        } else if (unreadableAreas.size() < kMostAreas) {
            unreadableAreas.push_back(part);
        } else {
            tooManyAreas = true;
        }
    }

    std::vector<Identifier> identifiers;
    std::vector<ByteRange> unreadableAreas;
    bool tooManyIdentifiers = false;
    bool tooManyAreas = false;
    bool piecesAmbiguous = false; // a directory found later fits it more than one way
};

// A directory whose file does not begin where it says, with its entries:
// the file lies in pieces (or lost its start).
struct LooseDirectory {
    uint64_t position = 0;
    uint64_t pointer = 0; // where it says it lies in its file
    std::vector<uint8_t> entries;
    size_t fits = 0;    // the ways its file's pieces could be joined
    bool tried = false; // a piece kept aside lay before it
    bool joined = false;

    uint64_t Count() const { return entries.size() / DirectoryEntrySize; }
    // The file's length, and where on the card its last byte is followed.
    uint64_t FileLength() const { return pointer + DirectoryHeaderSize + entries.size() + DirectoryPointerSize; }
    uint64_t End() const { return position + DirectoryHeaderSize + entries.size() + DirectoryPointerSize; }
};

// Puts finished outputs at free names, in the order they were finished: on
// a thread of its own when asked, so that waiting for the disk to take each
// file overlaps reading the card.
class Committer {
public:
    struct Result {
        RescuedFile file;
        bool committed = false;
        IoFailure why; // when not committed
    };

    Committer(const RescueSettings& settings, bool background) : settings_(settings)
    {
        if (background) {
            thread_ = std::thread([this] { Work(); });
        }
    }
    ~Committer()
    {
        {
            std::lock_guard lock(mutex_);
            closing_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    Committer(const Committer&) = delete;
    Committer& operator=(const Committer&) = delete;

    // Takes a complete output; waits while a few are queued already, so
    // that a slow disk does not make memory grow.
    void Add(std::unique_ptr<Output> output, RescuedFile file)
    {
        if (!thread_.joinable()) {
            done_.push_back(CommitNow(*output, std::move(file)));
            return;
        }
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return todo_.size() < kQueued; });
        todo_.push_back({std::move(output), std::move(file)});
        changed_.notify_all();
    }

    // What was committed since the last call, in order; with wait, once
    // everything added is.
    std::vector<Result> Take(bool wait)
    {
        std::unique_lock lock(mutex_);
        if (wait) {
            changed_.wait(lock, [this] { return todo_.empty() && !busy_; });
        }
        std::vector<Result> results(done_.begin(), done_.end());
        done_.clear();
        return results;
    }

    bool Failed() const { return failed_; }

private:
    static constexpr size_t kQueued = 4;

    struct Job {
        std::unique_ptr<Output> output;
        RescuedFile file;
    };

    void Work()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return closing_ || !todo_.empty(); });
            if (todo_.empty()) {
                return;
            }
            Job job = std::move(todo_.front());
            todo_.pop_front();
            busy_ = true;
            lock.unlock();
            Result result = CommitNow(*job.output, std::move(job.file));
            job.output.reset();
            lock.lock();
            busy_ = false;
            done_.push_back(std::move(result));
            changed_.notify_all();
        }
    }

    Result CommitNow(Output& output, RescuedFile file)
    {
        std::string stem, extension;
        if (!output.name.empty()) {
            const size_t dot = output.name.rfind('.');
            stem = output.name.substr(0, dot);
            extension = dot == std::string::npos ? "" : output.name.substr(dot);
        } else {
            char number[16];
            std::snprintf(number, sizeof number, "%04u", output.number);
            stem = settings_.prefix + number;
            extension = file.kind == RescueKind::PreviewOnly ? ".JPG" : ".X3F";
        }
        // A name that is taken gets a number added; the file there stays.
        // One that holds these very bytes is this file, from an earlier
        // rescue: it is not written again.
        for (unsigned attempt = 1; attempt < 10000; ++attempt) {
            file.name = stem;
            if (attempt > 1) {
                file.name += '-';
                file.name += std::to_string(attempt);
            }
            file.name += extension;
            const std::string path = JoinPath(settings_.outFolder, file.name);
            if (output.out.SameBytesAs(path)) {
                output.out.Discard();
                file.alreadyThere = true;
                return {std::move(file), true, {}};
            }
            const NewFileCommit result = output.out.CommitNew(path);
            if (result == NewFileCommit::Committed) {
                return {std::move(file), true, {}};
            }
            if (result == NewFileCommit::Failed) {
                break;
            }
        }
        failed_ = true;
        const IoFailure why =
            output.out.Failed() ? output.out.Failure() : IoFailure{IoProblem::Other, "no free name was left for it"};
        return {std::move(file), false, why};
    }

    const RescueSettings& settings_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Job> todo_;
    std::deque<Result> done_;
    bool busy_ = false;
    bool closing_ = false;
    std::atomic<bool> failed_ = false;
};

class Rescuer {
public:
    Rescuer(ByteSource& card, const RescueSettings& settings, RescueListener& listener, FileSystem& fs)
        : reader_(card), settings_(settings), listener_(listener), fs_(fs),
          committer_(settings, settings.commitInBackground)
    {
        if (!settings.likeFile.empty()) {
            lentHeader_ = LendableHeader(settings.likeFile, fs);
        }
    }

    RescueTotals Run();

private:
    // The buffer: card bytes [start_, start_ + length_).
    uint64_t End() const { return start_ + length_; }
    const uint8_t* At(uint64_t position) const { return base_ + (position - start_); }
    bool Holds(uint64_t position, uint64_t count) const { return position >= start_ && position + count <= End(); }
    bool InUnreadable(uint64_t position) const
    {
        const auto after = std::upper_bound(unreadable_.begin(), unreadable_.end(), position,
                                            [](uint64_t at, const ByteRange& range) { return at < range.first; });
        return after != unreadable_.begin() && std::prev(after)->end > position;
    }

    void Scan(uint64_t from, uint64_t to);
    void OnHeader(uint64_t at);
    void OnUnreadable(uint64_t at);
    void OnIdentifier(uint64_t at, char kind);
    void TryDirectory(uint64_t at);
    void ClaimWhole(std::unique_ptr<Piece> whole, uint64_t end);
    bool SectionsStandWhereListed(const Piece& piece, uint64_t pointer, const uint8_t* entries, uint64_t count) const;

    void AdvanceAll(uint64_t to);
    bool MoveTo(Output& output, uint64_t to);

    void EndPiecesAt(uint64_t at);
    std::unique_ptr<Piece> Oldest();
    void EndPiece(std::unique_ptr<Piece> piece, uint64_t at);
    void FinishPiece(std::unique_ptr<Piece> piece);
    void EndPreview(uint64_t at, bool atSection = false);
    void Commit(std::unique_ptr<Output> output, RescuedFile file);

    bool TakeHeadless(uint64_t start, uint64_t directory, const uint8_t* entries, uint64_t count, uint64_t end);
    bool ReadIdentifier(uint64_t at, uint8_t (&identifier)[4]);
    template <typename Place>
    bool SectionsStandAt(const uint8_t* entries, uint64_t count, uint64_t pointer, Place&& place, uint64_t wipedTo = 0);
    bool CopyFromCard(Output& output, uint64_t from, uint64_t to, uint64_t& unreadable);
    void ReleaseHeldPreview();
    void OnSector(uint64_t at);
    void Claim(uint64_t first, uint64_t end);
    void NameFromTable(Output& output, RescueKind kind, uint64_t length);
    void JoinPieces();
    std::vector<ByteRange> ClaimedClusters(uint64_t origin, uint64_t cluster, bool byTable) const;
    std::optional<std::vector<ByteRange>> Walk(uint64_t first, uint64_t length, uint64_t cluster,
                                               const std::vector<ByteRange>& claimed) const;
    bool SectionsStandIn(const std::vector<ByteRange>& pieces, const LooseDirectory& loose);
    bool WriteJoined(std::unique_ptr<Piece> start, const std::vector<ByteRange>& pieces, const LooseDirectory& loose);
    void Deliver(bool wait);
    void Fail(uint64_t position, const IoFailure& why, bool afterCommits = true);
    bool Failed() const { return totals_.WriteFailed() || committer_.Failed(); }

    CardReader reader_;
    const RescueSettings& settings_;
    RescueListener& listener_;
    FileSystem& fs_;
    RescueTotals totals_;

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
    rescue::PhotoPreviews previews_;
    std::optional<std::vector<uint8_t>> lentHeader_;
    uint64_t claimedUpTo_ = 0; // the end of the last whole file
    uint64_t emptyCheckedTo_ = 0;
    std::optional<uint64_t> emptySince_;

    // What the card's file system tells, once its boot sector has passed.
    std::optional<CardLayout> layout_;
    std::optional<FileTableReader> table_;
    std::unordered_multimap<uint64_t, size_t> byCluster_; // table entries by first cluster
    size_t indexed_ = 0;
    // The bytes that files found so far take, in the order found.
    std::vector<ByteRange> claims_;
    bool claimsFull_ = false;
    std::vector<LooseDirectory> loose_;
    // Pieces without a directory, oldest first, each with its number.
    std::vector<std::unique_ptr<Piece>> pending_;
    unsigned nextNumber_ = 1;
    Committer committer_;
};

RescueTotals Rescuer::Run()
{
    // Reading ahead on a second thread was tried: on a busy machine of two
    // cores it cost more than it saved, the bytes being read on one core and
    // scanned on the other.
    // A small card gets a small buffer; a multiple of every sector size.
    const auto readSize = static_cast<size_t>(
        std::min<uint64_t>(kReadSize, (reader_.Size() + kSmallestRead - 1) / kSmallestRead * kSmallestRead));
    const auto buffer = std::make_unique_for_overwrite<uint8_t[]>(kLookAhead + readSize);
    std::vector<ByteRange> fresh;
    while (!reader_.AtEnd() && !Failed()) {
        if (listener_.StopRequested()) {
            totals_.stopped = true;
            break;
        }
        // What was not scanned yet stays in front of the new bytes.
        if (length_ != 0) {
            std::memmove(buffer.get(), base_, length_);
        }
        base_ = buffer.get();
        fresh.clear();
        length_ += reader_.ReadNext(std::span(buffer.get() + length_, readSize), fresh);
        for (const ByteRange& range : fresh) {
            totals_.unreadable += range.Size();
            if (unreadable_.empty() || unreadable_.back().end != range.first) {
                ++totals_.unreadableAreas;
                unreadable_.push_back(range);
            } else {
                unreadable_.back().end = range.end;
            }
        }
        const uint64_t scanned = reader_.AtEnd() ? End() : End() - std::min<uint64_t>(kLookAhead, length_);
        Scan(start_, scanned);
        AdvanceAll(scanned);
        Deliver(false);
        listener_.Progress(reader_.Position(), reader_.Size(), totals_.Found());
        base_ = At(scanned);
        length_ = static_cast<size_t>(End() - scanned);
        start_ = scanned;
        std::erase_if(unreadable_, [&](const ByteRange& range) { return range.end <= start_; });
    }
    if (!Failed() && !totals_.stopped) {
        EndPreview(End());
        ReleaseHeldPreview();
        EndPiecesAt(End());
        JoinPieces();
        while (!pending_.empty() && !Failed()) {
            std::unique_ptr<Piece> oldest = std::move(pending_.front());
            pending_.erase(pending_.begin());
            FinishPiece(std::move(oldest));
        }
    }
    ReleaseHeldPreview(); // complete, though stopped
    if (Failed()) {
        // Found, but still waiting to be written when writing failed.
        for (const auto* outputs : {&pending_, &pieces_}) {
            for (const auto& output : *outputs) {
                totals_.notWritten += !output->out.Failed();
            }
        }
        for (const Preview* preview : {static_cast<const Preview*>(preview_.get()), previews_.Held()}) {
            totals_.notWritten += preview != nullptr && !preview->out.Failed();
        }
    }
    pending_.clear();
    pieces_.clear(); // unfinished outputs go
    blind_.reset();
    preview_.reset();
    Deliver(true);
    return totals_;
}

void Rescuer::Scan(uint64_t from, uint64_t to)
{
    // Headers lie on sectors, identifiers on the 4-byte grid; both are met
    // in the card's order.
    uint64_t nextSector = (from + kFileAlignment - 1) / kFileAlignment * kFileAlignment;
    // Where unreadable areas begin: a file may begin there too.
    auto area = std::lower_bound(unreadable_.begin(), unreadable_.end(), from,
                                 [](const ByteRange& range, uint64_t at) { return range.first < at; });
    const auto headersUpTo = [&](uint64_t end) {
        for (; nextSector < end && !Failed(); nextSector += kFileAlignment) {
            OnSector(nextSector);
            if (nextSector < claimedUpTo_) {
                continue;
            }
            if (Holds(nextSector, kHeaderFields) && IsHeader(At(nextSector))) {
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

void Rescuer::OnUnreadable(uint64_t at)
{
    AdvanceAll(at);
    auto piece = std::make_unique<Piece>(fs_, at);
    if (!piece->out.OpenNew(JoinPath(settings_.outFolder, settings_.prefix + "piece"))) {
        Fail(at, piece->out.Failure());
        return;
    }
    blind_ = std::move(piece);
}

void Rescuer::OnHeader(uint64_t at)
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
    auto piece = std::make_unique<Piece>(fs_, at);
    if (!piece->out.OpenNew(JoinPath(settings_.outFolder, settings_.prefix + "piece"))) {
        Fail(at, piece->out.Failure());
        return;
    }
    pieces_.push_back(std::move(piece));
    emptySince_.reset();
}

void Rescuer::OnIdentifier(uint64_t at, char kind)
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
    const bool section =
        kind == SectionImage || kind == SectionProperties || kind == SectionCamf || kind == SectionDirectory;
    if (preview_ != nullptr && section) {
        // A preview runs up to the next section, as restore's lengths do.
        AdvanceAll(at);
        EndPreview(at, true);
    }
    if (kind == SectionDirectory) {
        TryDirectory(at);
    }
    if (kind == SectionImage && pieces_.empty() && preview_ == nullptr && !Failed() && Holds(at, ImageHeaderSize) &&
        At(at)[DataFormatOffset] == ImageFormatJpeg) {
        preview_ = std::make_unique<Preview>(fs_, at + ImageHeaderSize, at, U32At(At(at) + kImageColumnsOffset),
                                             U32At(At(at) + kImageColumnsOffset + 4));
        if (!preview_->out.OpenNew(JoinPath(settings_.outFolder, settings_.prefix + "preview"))) {
            Fail(at, preview_->out.Failure());
        }
        emptySince_.reset();
    }
}

bool Rescuer::SectionsStandWhereListed(const Piece& piece, uint64_t pointer, const uint8_t* entries,
                                       uint64_t count) const
{
    size_t seen = 0;
    for (uint64_t i = 0; i < count; ++i) {
        const uint8_t* entry = entries + i * DirectoryEntrySize;
        const uint64_t offset = U32At(entry);
        const uint64_t length = U32At(entry + 4);
        // Every section lies before the directory, on the grid.
        if (offset + length > pointer || offset % 4 != 0) {
            return false;
        }
        const char letter = LetterOf(entry + 8);
        const auto found = std::lower_bound(piece.identifiers.begin(), piece.identifiers.end(), offset,
                                            [](const Identifier& id, uint64_t wanted) { return id.offset < wanted; });
        if (found != piece.identifiers.end() && found->offset == offset) {
            if (letter != 0 && found->kind != letter) {
                return false;
            }
            ++seen;
            continue;
        }
        // An identifier that could not be read is not held against the
        // directory; one that was read and is not there is.
        const uint64_t at = piece.start + offset;
        const bool unread = std::any_of(piece.unreadableAreas.begin(), piece.unreadableAreas.end(),
                                        [&](const ByteRange& area) { return Overlap(area, at, at + 4) != 0; });
        if (!unread || piece.tooManyIdentifiers) {
            return false;
        }
    }
    return seen != 0;
}

void Rescuer::TryDirectory(uint64_t at)
{
    if (!Holds(at, DirectoryHeaderSize) || U32At(At(at) + 4) != DirectoryFormatVersion) {
        return;
    }
    const uint64_t count = U32At(At(at) + 8);
    if (count == 0 || count > kMostEntries) {
        return;
    }
    const uint64_t pointerAt = at + DirectoryHeaderSize + DirectoryEntrySize * count;
    if (!Holds(pointerAt, DirectoryPointerSize)) {
        return;
    }
    const uint64_t pointer = U32At(At(pointerAt));
    if (pointer > at || (at - pointer) % kFileAlignment != 0) {
        return;
    }
    const uint64_t start = at - pointer;
    // Unreadable areas up to here count in the check.
    AdvanceAll(at);
    if (Failed()) {
        return;
    }
    const uint8_t* entries = At(at) + DirectoryHeaderSize;
    // Kept for the card's end, where the pieces of its file are looked for.
    const auto loose = [&] {
        if (loose_.size() < kMostLoose) {
            loose_.push_back({at, pointer, std::vector<uint8_t>(entries, entries + count * DirectoryEntrySize)});
        }
    };
    const auto found = std::find_if(pieces_.begin(), pieces_.end(), [&](const auto& p) { return p->start == start; });
    if (found == pieces_.end() && blind_ != nullptr && blind_->start == start) {
        if (SectionsStandWhereListed(*blind_, pointer, entries, count)) {
            ClaimWhole(std::move(blind_), pointerAt + DirectoryPointerSize);
        } else {
            loose();
        }
        return;
    }
    if (found == pieces_.end()) {
        if (start < claimedUpTo_ || !TakeHeadless(start, at, entries, count, pointerAt + DirectoryPointerSize)) {
            loose();
            ReleaseHeldPreview();
        }
        return;
    }
    if (!SectionsStandWhereListed(**found, pointer, entries, count)) {
        loose();
        return;
    }
    std::unique_ptr<Piece> whole = std::move(*found);
    pieces_.erase(found);
    ClaimWhole(std::move(whole), pointerAt + DirectoryPointerSize);
}

// The file from whole's start to end is whole: written as it is.
void Rescuer::ClaimWhole(std::unique_ptr<Piece> whole, uint64_t end)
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
    claimedUpTo_ = end;
    Claim(start, end);
    const uint64_t unreadable = whole->unreadable;
    NameFromTable(*whole, RescueKind::Whole, end - start);
    Commit(std::move(whole), {start, {}, RescueKind::Whole, unreadable});
}

// Brings the output's bytes up to the card's position to: the buffer's
// bytes are appended, or the ones past to are cut off again.
bool Rescuer::MoveTo(Output& output, uint64_t to)
{
    if (to > output.written) {
        for (const ByteRange& range : unreadable_) {
            if (Overlap(range, output.written, to) != 0) {
                output.Unread({std::max(range.first, output.written), std::min(range.end, to)});
            }
        }
        output.out.Write(At(output.written), static_cast<size_t>(to - output.written));
        output.written = to;
    } else if (to < output.written) {
        output.out.Truncate(to - output.start);
        output.written = to;
    }
    if (output.out.Failed()) {
        Fail(output.start, output.out.Failure());
        return false;
    }
    return true;
}

void Rescuer::AdvanceAll(uint64_t to)
{
    // Empty space ends what has no directory to end it, and a photo whose
    // previews are held.
    if (pieces_.empty() && preview_ == nullptr && blind_ == nullptr && previews_.Held() == nullptr) {
        emptySince_.reset();
        emptyCheckedTo_ = to;
    } else {
        uint64_t sector = std::max(emptyCheckedTo_, start_) / kSector * kSector;
        for (; sector + kSector <= to; sector += kSector) {
            // Unreadable sectors are zeros too, but are no sign of free space.
            if (!IsEmptySector(At(sector)) || InUnreadable(sector)) {
                emptySince_.reset();
                continue;
            }
            if (!emptySince_) {
                emptySince_ = sector;
            }
            if (sector + kSector - *emptySince_ >= kEmptyRun) {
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

void Rescuer::EndPiecesAt(uint64_t at)
{
    // Each piece ends where the next one begins; the last one at at.
    while (!pieces_.empty() && !Failed()) {
        const uint64_t end = std::max(pieces_.size() > 1 ? pieces_[1]->start : at, pieces_.front()->start);
        EndPiece(Oldest(), end);
    }
}

std::unique_ptr<Piece> Rescuer::Oldest()
{
    std::unique_ptr<Piece> oldest = std::move(pieces_.front());
    pieces_.erase(pieces_.begin());
    return oldest;
}

// The piece ends at at: kept aside, in case a directory further on joins it
// to other pieces, up to a few; the oldest is finished when they are more.
void Rescuer::EndPiece(std::unique_ptr<Piece> owned, uint64_t at)
{
    if (Failed() || !MoveTo(*owned, at)) {
        return;
    }
    owned->number = nextNumber_++; // its place in card order, whenever it is written
    pending_.push_back(std::move(owned));
    if (pending_.size() > kPendingPieces) {
        std::unique_ptr<Piece> oldest = std::move(pending_.front());
        pending_.erase(pending_.begin());
        FinishPiece(std::move(oldest));
    }
}

// Restores the piece as restore does, or writes it as found.
void Rescuer::FinishPiece(std::unique_ptr<Piece> owned)
{
    Piece& piece = *owned;
    if (Failed()) {
        return;
    }
    const uint64_t length = piece.written - piece.start;
    NameFromTable(piece, RescueKind::Restored, length);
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

// The preview ends at at: where the next section begins (atSection), or
// where something else does, a preview then running into whatever lies
// between.
void Rescuer::EndPreview(uint64_t at, bool atSection)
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
        preview->number = nextNumber_++;
    }
    previews_.Hold(std::move(preview));
}

void Rescuer::ReleaseHeldPreview()
{
    if (Failed() || previews_.Held() == nullptr) {
        return;
    }
    std::unique_ptr<Preview> held = previews_.Release();
    const uint64_t section = held->section, unreadable = held->unreadable;
    Commit(std::move(held), {section, {}, RescueKind::PreviewOnly, unreadable});
}

void Rescuer::Commit(std::unique_ptr<Output> output, RescuedFile file)
{
    if (output->name.empty() && output->number == 0) {
        output->number = nextNumber_++;
    }
    file.nameFromTable = !output->name.empty();
    committer_.Add(std::move(output), std::move(file));
    Deliver(false);
}

// Tells the listener of the files now in place, in order.
void Rescuer::Deliver(bool wait)
{
    for (Committer::Result& result : committer_.Take(wait)) {
        if (!result.committed) {
            Fail(result.file.position, result.why, false);
            continue;
        }
        const RescueKind kind = result.file.kind;
        if (result.file.alreadyThere) {
            ++totals_.alreadyThere;
            totals_.alreadyThereUnfinished += kind == RescueKind::NotRestored || kind == RescueKind::HeaderLost;
        } else {
            ++(kind == RescueKind::Whole         ? totals_.whole
               : kind == RescueKind::Rebuilt     ? totals_.rebuilt
               : kind == RescueKind::HeaderLost  ? totals_.headerLost
               : kind == RescueKind::HeaderTaken ? totals_.headerTaken
               : kind == RescueKind::Restored    ? totals_.restored
               : kind == RescueKind::PreviewOnly ? totals_.previews
                                                 : totals_.notRestored);
        }
        listener_.Rescued(result.file);
    }
}

// Whether every section that the count entries list lies before the
// directory (at pointer in its file) and begins with its identifier, read
// by position: place gives an offset's position on the card. Identifiers
// before wipedTo are not looked for, but one at least must stand.
template <typename Place>
bool Rescuer::SectionsStandAt(const uint8_t* entries, uint64_t count, uint64_t pointer, Place&& place, uint64_t wipedTo)
{
    uint64_t standing = 0;
    for (uint64_t i = 0; i < count; ++i) {
        const uint8_t* entry = entries + i * DirectoryEntrySize;
        const uint64_t offset = U32At(entry);
        if (offset + U32At(entry + 4) > pointer || offset % 4 != 0) {
            return false;
        }
        const uint64_t at = place(offset);
        if (at < wipedTo) {
            continue;
        }
        uint8_t identifier[4];
        if (!ReadIdentifier(at, identifier) || !section_scan::IsIdentifier(identifier)) {
            return false;
        }
        const char letter = LetterOf(entry + 8);
        if (letter != 0 && static_cast<char>(identifier[3]) != letter) {
            return false;
        }
        ++standing;
    }
    return standing != 0;
}

// Reads the four bytes at at, from the buffer or else from the card.
bool Rescuer::ReadIdentifier(uint64_t at, uint8_t (&identifier)[4])
{
    if (Holds(at, 4)) {
        std::memcpy(identifier, At(at), 4);
        return !InUnreadable(at);
    }
    if (at + 4 > reader_.Size()) {
        return false;
    }
    uint8_t sector[kSector];
    const uint64_t sectorAt = at / kSector * kSector;
    const auto count = static_cast<size_t>(std::min<uint64_t>(kSector, reader_.Size() - sectorAt));
    if (at + 4 > sectorAt + count) {
        return false;
    }
    std::vector<ByteRange> unreadable;
    reader_.ReadAt(sectorAt, std::span(sector, count), unreadable);
    std::memcpy(identifier, sector + (at - sectorAt), 4);
    return unreadable.empty();
}

// Appends the card's bytes [from, to) to output, read by position.
bool Rescuer::CopyFromCard(Output& output, uint64_t from, uint64_t to, uint64_t& unreadable)
{
    const auto buffer = std::make_unique_for_overwrite<uint8_t[]>(kCopySize);
    std::vector<ByteRange> bad;
    for (uint64_t at = from; at < to;) {
        const auto count = static_cast<size_t>(std::min<uint64_t>(kCopySize, to - at));
        bad.clear();
        reader_.ReadAt(at, std::span(buffer.get(), count), bad);
        for (const ByteRange& range : bad) {
            unreadable += range.Size();
        }
        output.out.Write(buffer.get(), count);
        if (output.out.Failed()) {
            Fail(output.start, output.out.Failure());
            return false;
        }
        at += count;
    }
    return true;
}

// A directory whose file starts at start, where no header stands: when every
// section it lists stands where it says, the file is all there but its
// header, and is written from the card, with the lent header when there is
// one. False when it is not such a file.
bool Rescuer::TakeHeadless(uint64_t start, uint64_t directory, const uint8_t* entries, uint64_t count, uint64_t end)
{
    // A start wiped on the card (zeros, or erased flash) may have taken the
    // identifiers of the first sections with the header: those are not
    // held against the directory. Only a short run: a file in pieces whose
    // start would lie in free space must not pass for one.
    uint64_t wiped = 0;
    std::vector<ByteRange> unreadable;
    for (uint8_t sector[kSector]; wiped < kLongestHeader && start + wiped + kSector <= reader_.Size();
         wiped += kSector) {
        reader_.ReadAt(start + wiped, std::span(sector, kSector), unreadable);
        if (!unreadable.empty() || !IsEmptySector(sector)) {
            break;
        }
    }
    if (wiped == kLongestHeader) {
        return false;
    }
    if (!SectionsStandAt(
            entries, count, directory - start, [&](uint64_t offset) { return start + offset; }, start + wiped)) {
        return false;
    }
    // A header that stands there is a piece's, kept aside: joined at the end.
    uint8_t first[kHeaderFields];
    unreadable.clear();
    if (start + sizeof first > reader_.Size()) {
        return false;
    }
    reader_.ReadAt(start, std::span(first, sizeof first), unreadable);
    if (unreadable.empty() && IsHeader(first)) {
        return false;
    }
    // Pieces that began before it end where it begins; headers after its
    // start lay inside it; its preview, if held, is part of it.
    std::erase_if(pieces_, [&](const auto& piece) { return piece->start > start; });
    if (blind_ != nullptr && blind_->start >= start) {
        blind_.reset();
    }
    EndPiecesAt(start);
    auto file = std::make_unique<Output>(fs_, start);
    if (const unsigned number = previews_.DropFrom(start)) {
        file->number = number;
    }
    ReleaseHeldPreview();
    if (Failed()) {
        return true;
    }
    if (!file->out.OpenNew(JoinPath(settings_.outFolder, settings_.prefix + "piece"))) {
        Fail(start, file->out.Failure());
        return true;
    }
    RescuedFile rescued{start, {}, RescueKind::HeaderLost, 0};
    const uint64_t headerLength = FirstSection(entries, count);
    rescued.wipedAfterHeader = wiped > headerLength ? wiped - headerLength : 0;
    const bool taking = lentHeader_ && lentHeader_->size() == headerLength;
    rescued.kind = taking ? RescueKind::HeaderTaken : RescueKind::HeaderLost;
    rescued.headerDidNotFit = lentHeader_ && !taking;
    // The header and the wiped run after it are mended in memory (at most
    // kLongestHeader bytes each); the rest is copied from the card.
    std::vector<uint8_t> front(static_cast<size_t>(std::min(std::max(taking ? headerLength : 0, wiped), end - start)));
    unreadable.clear();
    reader_.ReadAt(start, std::span(front), unreadable);
    if (taking) {
        // Its first sector and every sector of the header that is empty or
        // unreadable take the lent header's bytes; what else survives stays.
        for (uint64_t sector = 0; sector < headerLength; sector += kSector) {
            const uint64_t sectorEnd = std::min<uint64_t>(sector + kSector, headerLength);
            const bool empty = std::all_of(front.begin() + static_cast<std::ptrdiff_t>(sector),
                                           front.begin() + static_cast<std::ptrdiff_t>(sectorEnd),
                                           [](uint8_t byte) { return byte == 0 || byte == 0xFF; });
            const bool unread = std::any_of(unreadable.begin(), unreadable.end(), [&](const ByteRange& area) {
                return Overlap(area, start + sector, start + sectorEnd) != 0;
            });
            if (sector == 0 || empty || unread) {
                std::copy(lentHeader_->begin() + static_cast<std::ptrdiff_t>(sector),
                          lentHeader_->begin() + static_cast<std::ptrdiff_t>(sectorEnd),
                          front.begin() + static_cast<std::ptrdiff_t>(sector));
            }
        }
    }
    // The identifiers of the sections that began in the wiped run, as the
    // directory gives them: readers check each before they read a section.
    for (uint64_t i = 0; i < count; ++i) {
        const uint8_t* entry = entries + i * DirectoryEntrySize;
        const uint64_t offset = U32At(entry);
        // Cameras give a section of any type the letter its type starts with.
        const char letter = entry[8] >= 'A' && entry[8] <= 'Z' ? static_cast<char>(entry[8] - 'A' + 'a') : 0;
        if (letter != 0 && offset >= headerLength && offset + 4 <= front.size()) {
            const uint8_t identifier[4] = {'S', 'E', 'C', static_cast<uint8_t>(letter)};
            std::copy(identifier, identifier + 4, front.begin() + static_cast<std::ptrdiff_t>(offset));
        }
    }
    if (!front.empty()) {
        file->out.Write(front.data(), front.size());
    }
    const uint64_t from = start + front.size();
    if (!CopyFromCard(*file, from, end, rescued.unreadable)) {
        return true;
    }
    claimedUpTo_ = end;
    Claim(start, end);
    NameFromTable(*file, RescueKind::Whole, end - start);
    Commit(std::move(file), rescued);
    return true;
}

void Rescuer::OnSector(uint64_t at)
{
    if (!Holds(at, kBootSectorSize)) {
        return;
    }
    const uint8_t* bytes = At(at);
    if (table_) {
        table_->Sector(bytes, at);
    } else if (bytes[510] == 0x55 && bytes[511] == 0xAA) {
        // The first file system on the card gives the allocation unit.
        if (const std::optional<CardLayout> layout = ReadBootSector(bytes, at, reader_.Size())) {
            layout_ = layout;
            table_.emplace(*layout);
        }
    }
}

void Rescuer::Claim(uint64_t first, uint64_t end)
{
    if (claims_.size() < kMostClaims) {
        claims_.push_back({first, end});
    } else {
        claimsFull_ = true;
    }
}

bool IsX3FName(const std::string& name)
{
    return name.size() > 4 && (name.ends_with(".X3F") || name.ends_with(".x3f"));
}

// The name the card's file table gives the file that starts at output's
// start: an entry whose first cluster is there and whose size is the file's
// length (a file found without its end: the one X3F entry there).
void Rescuer::NameFromTable(Output& output, RescueKind kind, uint64_t length)
{
    if (!table_) {
        return;
    }
    const std::vector<TableEntry>& entries = table_->Entries();
    for (; indexed_ < entries.size(); ++indexed_) {
        byCluster_.emplace(entries[indexed_].firstCluster, indexed_);
    }
    const std::optional<uint64_t> cluster = layout_->ClusterOf(output.start);
    if (!cluster) {
        return;
    }
    std::string exact, only;
    size_t exactNames = 0, names = 0;
    for (auto [it, end] = byCluster_.equal_range(*cluster); it != end; ++it) {
        const TableEntry& entry = entries[it->second];
        if (!IsX3FName(entry.name)) {
            continue;
        }
        if (only != entry.name) {
            ++names;
        }
        only = entry.name;
        if (entry.size == length && exact != entry.name) {
            ++exactNames;
            exact = entry.name;
        }
    }
    const bool lengthKnown = kind == RescueKind::Whole || kind == RescueKind::Rebuilt;
    const std::string& name = exactNames == 1 ? exact : !lengthKnown && names == 1 ? only : std::string();
    output.name = SafeFileName(name);
}

// The clusters (of size cluster, counted from origin) that files found so
// far take, and those the file table gives files other than photos, in
// card order and merged.
std::vector<ByteRange> Rescuer::ClaimedClusters(uint64_t origin, uint64_t cluster, bool byTable) const
{
    const auto down = [&](uint64_t at) { return at < origin ? at : origin + (at - origin) / cluster * cluster; };
    const auto up = [&](uint64_t at) {
        return at < origin ? at : origin + (at - origin + cluster - 1) / cluster * cluster;
    };
    std::vector<ByteRange> claimed;
    for (const ByteRange& range : claims_) {
        claimed.push_back({down(range.first), up(range.end)});
    }
    if (byTable && table_ && layout_->dataStart == origin && layout_->clusterSize == cluster) {
        for (const TableEntry& entry : table_->Entries()) {
            const std::optional<uint64_t> at = layout_->ClusterAt(entry.firstCluster);
            if (at && !IsX3FName(entry.name)) {
                claimed.push_back({*at, std::min(reader_.Size(), up(*at + entry.size))});
            }
        }
    }
    std::sort(claimed.begin(), claimed.end(), [](const ByteRange& a, const ByteRange& b) { return a.first < b.first; });
    std::vector<ByteRange> merged;
    for (const ByteRange& range : claimed) {
        if (!merged.empty() && range.first <= merged.back().end) {
            merged.back().end = std::max(merged.back().end, range.end);
        } else {
            merged.push_back(range);
        }
    }
    return merged;
}

// The pieces that a file of length bytes from first on takes, out of the
// clusters nothing claims, in card order: the first clusters of the other
// pieces kept aside (each a file's start) are claimed too.
std::optional<std::vector<ByteRange>> Rescuer::Walk(uint64_t first, uint64_t length, uint64_t cluster,
                                                    const std::vector<ByteRange>& claimed) const
{
    std::vector<ByteRange> pieces;
    uint64_t at = first;
    uint64_t left = length;
    auto next = claimed.begin();
    while (left != 0) {
        while (next != claimed.end() && next->end <= at) {
            ++next;
        }
        ByteRange blocked = next != claimed.end() ? *next : ByteRange{reader_.Size(), reader_.Size()};
        for (const auto& piece : pending_) {
            if (piece->start != first && piece->start + cluster > at && piece->start < blocked.first) {
                blocked = {piece->start, piece->start + cluster};
            }
        }
        if (blocked.first <= at) {
            if (pieces.empty() || blocked.end >= reader_.Size()) {
                return std::nullopt;
            }
            at = blocked.end;
            continue;
        }
        const uint64_t take = std::min(std::min(blocked.first, reader_.Size()) - at, left);
        if (take == 0 || pieces.size() == kMostPieces) {
            return std::nullopt;
        }
        pieces.push_back({at, at + take});
        left -= take;
        at += take;
    }
    return pieces;
}

// Whether every section the directory lists begins, in the joined pieces,
// with its identifier: read from the card by position.
bool Rescuer::SectionsStandIn(const std::vector<ByteRange>& pieces, const LooseDirectory& loose)
{
    return SectionsStandAt(loose.entries.data(), loose.Count(), loose.pointer, [&](uint64_t offset) {
        uint64_t before = 0;
        for (const ByteRange& piece : pieces) {
            if (offset < before + piece.Size()) {
                return piece.first + (offset - before);
            }
            before += piece.Size();
        }
        return reader_.Size();
    });
}

// Writes the file that starts with start's header, from the pieces.
bool Rescuer::WriteJoined(std::unique_ptr<Piece> start, const std::vector<ByteRange>& pieces,
                          const LooseDirectory& loose)
{
    auto joined = std::make_unique<Output>(fs_, start->start);
    if (!joined->out.OpenNew(JoinPath(settings_.outFolder, settings_.prefix + "piece"))) {
        Fail(start->start, joined->out.Failure());
        return false;
    }
    RescuedFile file{start->start, {}, RescueKind::Rebuilt, 0};
    for (const ByteRange& piece : pieces) {
        if (!CopyFromCard(*joined, piece.first, piece.end, file.unreadable)) {
            return false;
        }
        Claim(piece.first, piece.end);
    }
    file.pieces = pieces.size();
    joined->number = start->number;
    NameFromTable(*joined, RescueKind::Rebuilt, loose.FileLength());
    Commit(std::move(joined), file);
    return true;
}

// At the card's end: each directory that found no file starting where it
// says may belong to a file in pieces. Its file is joined from a piece kept
// aside (its header) onwards, out of the clusters no file claims, in card
// order, and taken only when it is the one way that puts every section's
// identifier where the directory says and ends exactly with the directory.
void Rescuer::JoinPieces()
{
    if (loose_.empty() || claimsFull_) {
        return;
    }
    // The allocation unit: the boot sector's, or the largest that every
    // file's start lies on, and then each smaller one in turn.
    std::vector<uint64_t> clusters;
    uint64_t origin = 0;
    if (layout_) {
        // The clusters of deleted files that the table lists may have been
        // taken by the photos written since: tried with them claimed, then
        // without.
        clusters.push_back(layout_->clusterSize);
        clusters.push_back(layout_->clusterSize);
        origin = layout_->dataStart;
    } else {
        std::vector<uint64_t> starts;
        for (const ByteRange& range : claims_) {
            starts.push_back(range.first);
        }
        for (const auto& piece : pending_) {
            starts.push_back(piece->start);
        }
        uint64_t differ = 0;
        for (const uint64_t at : starts) {
            differ |= at ^ starts.front();
        }
        uint64_t cluster = kLargestCluster;
        while (cluster > kFileAlignment && (differ & (cluster - 1)) != 0) {
            cluster /= 2;
        }
        for (; cluster >= kFileAlignment; cluster /= 2) {
            clusters.push_back(cluster);
        }
        origin = starts.empty() ? 0 : starts.front() % clusters.front();
    }
    for (bool joinedOne = true; joinedOne && !Failed();) {
        joinedOne = false;
        // What is claimed changes only when a photo is joined.
        std::vector<std::optional<std::vector<ByteRange>>> claimedBy(clusters.size());
        for (const auto& piece : pending_) {
            piece->piecesAmbiguous = false;
        }
        for (LooseDirectory& loose : loose_) {
            for (size_t variant = 0; variant < clusters.size(); ++variant) {
                const uint64_t cluster = clusters[variant];
                if (loose.joined || Failed()) {
                    break;
                }
                if (!claimedBy[variant]) {
                    claimedBy[variant] = ClaimedClusters(origin, cluster, variant == 0);
                }
                const std::vector<ByteRange>& claimed = *claimedBy[variant];
                std::vector<std::pair<size_t, std::vector<ByteRange>>> fits;
                for (size_t i = 0; i < pending_.size(); ++i) {
                    const uint64_t first = pending_[i]->start;
                    if (first >= loose.position || first < origin || (first - origin) % cluster != 0 ||
                        loose.FileLength() > LargestX3FSize) {
                        continue;
                    }
                    loose.tried = true;
                    std::optional<std::vector<ByteRange>> pieces = Walk(first, loose.FileLength(), cluster, claimed);
                    if (pieces && pieces->back().end == loose.End() && pieces->back().first <= loose.position &&
                        SectionsStandIn(*pieces, loose)) {
                        fits.emplace_back(i, std::move(*pieces));
                    }
                }
                loose.fits = fits.size();
                if (fits.size() == 1) {
                    std::unique_ptr<Piece> start = std::move(pending_[fits[0].first]);
                    pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(fits[0].first));
                    loose.joined = WriteJoined(std::move(start), fits[0].second, loose);
                    joinedOne = loose.joined;
                    claimedBy.assign(clusters.size(), std::nullopt);
                }
                for (const auto& fit : fits) {
                    if (fits.size() > 1) {
                        pending_[fit.first]->piecesAmbiguous = true;
                    }
                }
                if (!fits.empty()) {
                    break;
                }
            }
        }
    }
    for (const LooseDirectory& loose : loose_) {
        // A directory with no piece before it lost its file's start: its
        // preview, when found, has a line of its own.
        if (loose.tried && !loose.joined && !Failed()) {
            listener_.NotJoined(loose.position, loose.fits);
        }
    }
}

// The output of the file at position could not be written: the rescue
// stops, and tells of each output that failed. One that failed while it
// was written is told after the files before it that are still being put
// in place (afterCommits), so that the lines keep the card's order.
void Rescuer::Fail(uint64_t position, const IoFailure& why, bool afterCommits)
{
    if (afterCommits) {
        Deliver(true);
    }
    if (totals_.notWritten++ == 0) {
        totals_.whyNotWritten = why;
    }
    listener_.WriteFailed(position, why);
}

} // namespace

RescueTotals RescueCard(ByteSource& card, const RescueSettings& settings, RescueListener& listener, FileSystem& fs)
{
    Rescuer rescuer(card, settings, listener, fs);
    return rescuer.Run();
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
    if (!settings.likeFile.empty() && !LendableHeader(settings.likeFile, fs)) {
        run.refused = RescueRefusal::LikeNotUsable;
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
