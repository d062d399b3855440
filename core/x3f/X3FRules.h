// The rules of an X3F file that restore and the card rescue both apply to
// bytes they cannot trust: how a directory entry reads, and which
// identifier letter a section of a given type begins with (a camera's
// header is X3FHeader's). One rule each, so that the two never disagree about
// what a photo is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/LittleEndian.h"
#include "core/x3f/X3FLayout.h"

namespace tamberlin {

// The entry whose DirectoryEntrySize bytes start at bytes.
DirectoryEntry EntryAt(const uint8_t* bytes);

// The identifier letter a section of this type begins with: cameras give a
// section the first letter of its type, in lower case ("IMA2" and "IMAG"
// are "SECi", "PROP" "SECp", "CAMF" "SECc"); 0 for a type that does not
// start with a capital letter, of which any identifier will do.
char SectionLetter(const SectionType& type);

// Whether kind is the letter of a section restore knows: an image, the
// properties, the camera information, the sd Quattro's SPPA section, or
// the directory. Another letter after "SEC" is as likely a chance in image
// data as a section.
bool IsSectionKind(char kind);

// The type a new directory gives a section of a known letter (not the
// directory's) when nothing else says: "IMA2", "PROP", "CAMF", "SPPA".
const SectionType& TypeOfLetter(char kind);

// The header's length: the lowest offset of the count entries at entries.
uint64_t HeaderLength(const uint8_t* entries, uint64_t count);

// A directory's fields as they stand at "SECd": format version, entry
// count; nullopt when they are no camera's. bytes holds DirectoryHeaderSize.
std::optional<uint64_t> DirectoryEntryCount(const uint8_t* bytes);

// What is known of the identifier at one place of a file.
enum class Seen {
    Letter,  // an identifier stands there, and its letter is given
    Nothing, // no identifier stands there
    Unknown, // it could not be read, or was wiped: not held against the directory
};
struct Probed {
    Seen seen = Seen::Nothing;
    char letter = 0;
};

// Whether the count entries at entries describe the file whose directory
// lies at pointer: every section lies before the directory, on the 4-byte
// grid, and begins with "SEC" and its type's letter where probe(offset)
// looks; at least one was seen.
template <typename Probe>
bool SectionsStandWhereListed(const uint8_t* entries, uint64_t count, uint64_t pointer, Probe&& probe)
{
    uint64_t seen = 0;
    for (uint64_t i = 0; i < count; ++i) {
        const DirectoryEntry entry = EntryAt(entries + i * DirectoryEntrySize);
        if (uint64_t{entry.Offset} + entry.Length > pointer || entry.Offset % 4 != 0) {
            return false;
        }
        const Probed found = probe(uint64_t{entry.Offset});
        if (found.seen == Seen::Unknown) {
            continue;
        }
        const char letter = SectionLetter(entry.Type);
        if (found.seen == Seen::Nothing || (letter != 0 && found.letter != letter)) {
            return false;
        }
        ++seen;
    }
    return seen != 0;
}

} // namespace tamberlin
