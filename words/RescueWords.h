// The words of a rescue that the command line and the desktop program
// share, so that a size, a kind or a camera reads the same in both.
#pragma once

#include <cstdint>
#include <string>

#include "operations/rescue/RescueCard.h"
#include "operations/rescue/RescueKinds.h"

namespace tamberlin {

// "1.2 GB", "512 KB", "300 bytes": sizes as the file manager shows them
// (powers of 1000).
std::string ShortSize(uint64_t bytes);

// Of a file: "4.1 KB unreadable, zero-filled".
std::string UnreadableInFileText(uint64_t bytes);

// Of the card: "4.1 KB in 3 places could not be read".
std::string UnreadableOnCardText(uint64_t bytes, uint64_t places);

// Of photo starts counted, not written: "51168 more photo starts were not
// written: each ends within 1 MB of its start, too soon for any photo
// (copies of a header, not photos)".
std::string StartsNotWrittenText(size_t starts);

// What a kind is called: in the command line's count line ("3 whole, 1
// rebuilt"), and in the desktop program's summary, which says what a file
// that is not restored lacks. One table, so that a kind is never counted
// one way and told another.
std::string CountedKind(RescueKind kind);
std::string ShownKind(RescueKind kind);

// A header refused for its version: "its header is of version 5.0, which no
// X3F camera is known to write".
std::string UnknownHeaderText(uint32_t version);

// How a camera is told to a user: its model, else its image's size ("a
// camera of 2688 x 1792 images"), else "an unknown camera".
std::string CameraShown(const CameraSigns& camera);

} // namespace tamberlin
