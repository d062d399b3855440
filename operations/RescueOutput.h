// The files a card rescue writes while the card streams past: what the
// rescue's stages share. Internal to operations/.
#pragma once

#include <cstdint>
#include <string>

#include "core/CardReader.h"
#include "core/FileAccess.h"

namespace tamberlin::rescue {

// A file being written while the card streams past.
struct Output {
    explicit Output(FileSystem& fs, uint64_t at) : out(fs), start(at), written(at) {}
    virtual ~Output() = default;
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    // Bytes of the card it holds that could not be read.
    virtual void Unread(const ByteRange& part) { unreadable += part.Size(); }

    OutputFile out;
    uint64_t start;   // where its first byte lies on the card
    uint64_t written; // the card's bytes up to here are in out
    uint64_t unreadable = 0;
    std::string name;    // the card's file table's, when it gives one
    unsigned number = 0; // otherwise: its number among the outputs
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

} // namespace tamberlin::rescue
