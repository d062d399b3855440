// The files a card rescue writes while the card streams past: what the
// rescue's stages share. Internal to operations/.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/card/CardReader.h"
#include "core/files/FileAccess.h"
#include "core/x3f/X3FContainer.h"
#include "core/x3f/X3FRules.h"

namespace tamberlin::rescue {

// A file being written while the card streams past. One begun with Begin
// keeps its first bytes in memory and makes its file only when they grow
// past kHeldInMemory, or when it is to be kept: most starts a card shows
// end soon, and a flood of them then costs no file each.
struct Output {
    explicit Output(FileSystem& fs, uint64_t at) : out(fs), start(at), written(at) {}
    virtual ~Output() = default;
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    static constexpr size_t kHeldInMemory = 64 * 1024;

    // Bytes of the card it holds that could not be read.
    virtual void Unread(const ByteRange& part) { unreadable += part.Size(); }

    // The output's file is made in scratch once it is needed.
    void Begin(std::string scratch)
    {
        scratch_ = std::move(scratch);
        opened_ = false;
    }
    // Appends bytes, and cuts the output back to its first size bytes.
    void Append(const uint8_t* bytes, size_t count);
    void Cut(uint64_t size);
    uint64_t Size() const { return opened_ ? out.Size() : held_.size(); }
    // Makes its file, with what memory holds; false when it failed (out
    // then says why). Before out is used, and before it is committed.
    bool Settle();
    bool Failed() const { return out.Failed(); }
    // Lets its bytes go: they are read again from the card when wanted.
    void Drop();

    OutputFile out;
    uint64_t start;   // where its first byte lies on the card
    uint64_t written; // the card's bytes up to here are in the output
    uint64_t unreadable = 0;
    std::string name;    // the card's file table's, when it gives one
    unsigned number = 0; // otherwise: its number among the outputs

private:
    std::string scratch_;
    std::vector<uint8_t> held_;
    bool opened_ = true; // Begin makes it false until its file is made
};

// The JPEG data of an image section that no header claims, and the size
// of the image its section's header gives.
struct Preview : Output {
    Preview(FileSystem& fs, uint64_t at, uint64_t sectionAt, uint32_t imageColumns, uint32_t imageRows)
        : Output(fs, at), section(sectionAt), columns(imageColumns), rows(imageRows)
    {
    }
    uint64_t section;
    uint32_t columns, rows;
    // The next section's identifier ends it, so that its length is its
    // section's: a preview that is a photo's last section before a lost
    // directory runs on into whatever overwrote the directory.
    bool endsAtSection = false;

    uint64_t Length() const { return written - start; }
};

// Bounds that keep a piece's memory flat whatever the card holds: the
// identifiers it remembers, and the unreadable areas.
inline constexpr size_t kMostIdentifiers = size_t{1} << 16;
inline constexpr size_t kMostAreas = 4096;

struct Identifier {
    uint32_t offset; // from the start of its piece
    char kind;
};

// From a header on: either its directory turns up and it is a whole file,
// or it ends at the next header, the next whole file, or empty space, and
// is kept aside: joined to pieces further on, or restored.
struct Piece : Output {
    using Output::Output;

    void Unread(const ByteRange& part) override;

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

    uint64_t Count() const { return entries.size() / DirectoryEntrySize; }
    // The file's length, and where on the card its last byte is followed.
    uint64_t FileLength() const { return pointer + DirectoryHeaderSize + entries.size() + DirectoryPointerSize; }
    uint64_t End() const { return position + DirectoryHeaderSize + entries.size() + DirectoryPointerSize; }
};

// How many of the bytes [first, end) lie in range.
inline uint64_t Overlap(const ByteRange& range, uint64_t first, uint64_t end)
{
    const uint64_t from = range.first > first ? range.first : first;
    const uint64_t to = range.end < end ? range.end : end;
    return to > from ? to - from : 0;
}

// Whether the sector (kSectorSize bytes) is empty: all zeros, or all ones
// as erased flash reads.
bool IsEmptySector(const uint8_t* bytes);

// Appends the card's bytes [from, to) to output, read by position; the
// bytes that could not be read are added to unreadable. False when the
// output failed.
bool CopyFromCard(CardReader& card, Output& output, uint64_t from, uint64_t to, uint64_t& unreadable);

// What stands at the card's position at, read by position, where a
// directory lists a section: its identifier's letter, or Nothing where it
// is none, lies past the card's end or could not be read.
Probed IdentifierOnCard(CardReader& card, uint64_t at);

} // namespace tamberlin::rescue
