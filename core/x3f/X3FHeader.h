// The header at the start of an X3F file, read for every version a camera
// writes: "FOVb", the version, the file's identifier, then the image's
// width, height and rotation. Versions 2.0 to 3.x (the SD9 to the Merrill
// cameras) keep those fields at bytes 28, 32 and 36; 4.x (the Quattro
// cameras) keeps other things there and the fields at 40, 44 and 48. The
// one reader of it: the card rescue's test for where a photo starts, the
// good photo that lends a header, and the test that a header fits a photo
// all read it here, so that they never disagree about what a header is.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace tamberlin {

// The bytes from the file's start that hold every version's fields: 4.x
// ends its rotation at 52.
inline constexpr uint64_t HeaderFieldsSize = 52;

struct HeaderFields {
    uint32_t version = 0; // major << 16 | minor
    uint32_t columns = 0, rows = 0;
    uint32_t rotation = 0; // degrees clockwise
};

// What is wrong with bytes that are not a camera's header.
enum class HeaderFault {
    None,
    NotAHeader,      // they do not begin with "FOVb"
    UnknownVersion,  // "FOVb", but of a version no camera is known to write
    ImpossibleFields // no image a camera takes: a size of 0 or over 65535, a rotation not in quarter turns
};

struct HeaderReading {
    std::optional<HeaderFields> fields; // when the bytes are a header a camera could have written
    HeaderFault fault = HeaderFault::None;
    uint32_t version = 0; // as the bytes give it, also when it is refused
};

// Reads the header at the start of bytes. Bytes too few for the version's
// fields are ImpossibleFields; nothing outside them is read.
HeaderReading ReadHeader(std::span<const uint8_t> bytes);

// The fields, when bytes begin with a header a camera could have written.
inline std::optional<HeaderFields> ReadHeaderFields(std::span<const uint8_t> bytes) { return ReadHeader(bytes).fields; }
inline bool IsCameraHeader(std::span<const uint8_t> bytes) { return ReadHeader(bytes).fields.has_value(); }

// Whether a camera is known to write version: 2.0 to 2.3, any 3.x, any 4.x.
bool IsKnownVersion(uint32_t version);

// The bytes the version's fields reach to: 40 up to 3.x, 52 for 4.x.
uint64_t FieldsEndOf(uint32_t version);

// The header's length as cameras of the version write it: 40 bytes for 2.0,
// 232 for 2.1 and 2.2 (a white-balance label and 32 extended-data
// entries), 264 for 2.3 (a colour mode too), 424 for 3.x (64 entries; one
// public reader takes it for 264), 0x300 for 4.x; 0 for a version no
// camera is known to write. The directory, not this, says where the first
// section begins.
uint64_t HeaderLengthOf(uint32_t version);

// "4.1": a version as people write it.
std::string VersionText(uint32_t version);

} // namespace tamberlin
