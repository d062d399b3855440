// Reads a card (an image or a device) once from start to end, in large
// reads where it answers, going down to single sectors only around a
// failure: an unreadable sector is recorded, zero-filled and passed over.
// The one place the card is read: bytes found earlier are read again by
// their position through it, aligned to its sectors.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "core/files/FileSystem.h"

namespace tamberlin {

// The bytes [first, end) of a card.
struct ByteRange {
    uint64_t first = 0;
    uint64_t end = 0;
    uint64_t Size() const { return end - first; }
};

class CardReader {
public:
    explicit CardReader(ByteSource& card);
    ~CardReader();
    CardReader(const CardReader&) = delete;
    CardReader& operator=(const CardReader&) = delete;

    uint64_t Size() const { return size_; }
    uint32_t SectorSize() const { return sector_; }
    // Where the next read starts.
    uint64_t Position() const { return position_; }
    bool AtEnd() const { return position_ >= size_; }

    // Reads the next bytes into dest, as many as fit (fewer only at the end
    // of the card), and returns how many. Sectors that cannot be read are
    // zeros in dest and are appended to unreadable, next to one another
    // merged. dest.size() is a multiple of the sector size.
    size_t ReadNext(std::span<uint8_t> dest, std::vector<ByteRange>& unreadable);

    // The same in two halves: BeginNext starts reading the next bytes into
    // dest on a thread of its own, EndNext waits for them. The caller works
    // on the bytes it has meanwhile, so that a card that reads slower than
    // it is scanned is read without pause. dest stays the caller's, and
    // untouched by it, until EndNext; ReadAt may be called meanwhile.
    void BeginNext(std::span<uint8_t> dest);
    size_t EndNext(std::vector<ByteRange>& unreadable);

    // Reads dest.size() bytes at at, wherever the stream stands, and leaves
    // the stream where it was: for the pieces of a file found earlier on
    // the card. Unreadable sectors as with ReadNext, tried in steps of a
    // sector from at: the card's own sectors where at lies on one. at +
    // dest.size() lies within the card.
    void ReadAt(uint64_t at, std::span<uint8_t> dest, std::vector<ByteRange>& unreadable);

    // Reads dest.size() bytes at at, wherever they lie: the card's sectors
    // they touch are read whole, with ReadAt. False when any of them could
    // not be read (those bytes are zeros in dest) or lie past the card's
    // end (dest is then all zeros).
    bool ReadBytes(uint64_t at, std::span<uint8_t> dest);

private:
    size_t ReadNextAt(uint64_t at, std::span<uint8_t> dest, std::vector<ByteRange>& unreadable);
    void ReadAhead();

    bool Read(uint64_t at, std::span<uint8_t> dest);
    void ReadAroundFailure(uint64_t at, std::span<uint8_t> dest, std::vector<ByteRange>& unreadable);
    void ReadChunkBySectors(uint64_t at, std::span<uint8_t> dest, std::vector<ByteRange>& unreadable);
    static void Unreadable(uint64_t at, std::span<uint8_t> dest, std::vector<ByteRange>& unreadable);

    ByteSource& card_;
    uint64_t size_;
    uint32_t sector_;
    uint64_t position_ = 0;
    std::mutex cardMutex_; // one read of the card at a time

    // The read under way on the reading thread.
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::span<uint8_t> next_;
    std::vector<ByteRange> nextUnreadable_;
    size_t nextGot_ = 0;
    bool asked_ = false, done_ = false, closing_ = false;
};

} // namespace tamberlin
