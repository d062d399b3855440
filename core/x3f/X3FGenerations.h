// The generations of X3F cameras, as far as this program must tell them
// apart: the camera information each writes, so that a file never gets
// another generation's spliced in. docs/x3f-generations.md gives the
// public facts and their sources.
#pragma once

#include <cstdint>

namespace tamberlin {

enum class Generation {
    Unknown,
    Sd9ToSd14,  // SD9, SD10, SD14: raw images of type 3, format 6
    TrueEngine, // DP1, DP2, SD15: type 3, format 30
    Merrill,    // SD1, SD1 Merrill, DP1 to DP3 Merrill: type 1, format 30
    DpQuattro,  // dp0 to dp3 Quattro: type 1, format 35
    SdQuattro,  // sd Quattro: type 1, format 37
    SdQuattroH, // sd Quattro H: type 1, format 39
    Quattro,    // one of the three, known from the header alone
};

// A raw image section's type and data format, and its size.
struct RawImage {
    uint32_t type = 0, format = 0;
    uint32_t columns = 0, rows = 0;
};

// A file's generation is told by its raw image section's type and format:
// they name the engine that wrote the file, and the public readers choose
// how to read the camera information by them. The header's version speaks
// only where no raw image does, and only where one generation writes it
// (3.x the Merrill cameras, 4.x the Quattros): 2.x is written by cameras of
// two kinds of camera information (the SD14 and the DP1 among them), and a
// damaged file's header is the first thing a card loses.
// headerVersion: 0 when the header could not be read.
Generation GenerationOf(const RawImage& raw, uint32_t headerVersion);

// The type of camera information a generation's cameras write (the CAMF
// section's word at byte 8): 2 up to the SD14, 4 for the TRUE engines and
// the Merrill cameras, 5 for the Quattros; 0 for Unknown.
uint32_t CamfTypeOf(Generation generation);

// Whether the generation's cameras write headers of version: 2.x up to the
// TRUE engines, 3.x the Merrill cameras, 4.x the Quattros; any for Unknown.
bool HeaderFits(Generation generation, uint32_t version);

// Camera information that does not fit a file: its type, and the file's
// generation.
struct CamfMismatch {
    uint32_t camfType = 0;
    Generation generation = Generation::Unknown;
};

// Whether camera information of camfType may be spliced into a file of the
// generation: the sources rule out only a type other than the one the
// generation's cameras write; for a file of unknown generation nothing is
// ruled out.
bool CamfFits(Generation generation, uint32_t camfType);

} // namespace tamberlin
