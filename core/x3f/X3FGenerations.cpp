#include "core/x3f/X3FGenerations.h"

namespace tamberlin {

namespace {

struct RawFormat {
    uint32_t type, format;
    Generation generation;
};

constexpr RawFormat kRawFormats[] = {
    {3, 6, Generation::Sd9ToSd14},  {3, 30, Generation::TrueEngine}, {1, 30, Generation::Merrill},
    {1, 35, Generation::DpQuattro}, {1, 37, Generation::SdQuattro},  {1, 39, Generation::SdQuattroH},
};

} // namespace

Generation GenerationOf(const RawImage& raw, uint32_t headerVersion)
{
    for (const RawFormat& known : kRawFormats) {
        if (raw.type == known.type && raw.format == known.format) {
            return known.generation;
        }
    }
    switch (headerVersion >> 16) {
    case 3:
        return Generation::Merrill;
    case 4:
        return Generation::Quattro;
    default:
        return Generation::Unknown;
    }
}

uint32_t CamfTypeOf(Generation generation)
{
    switch (generation) {
    case Generation::Sd9ToSd14:
        return 2;
    case Generation::TrueEngine:
    case Generation::Merrill:
        return 4;
    case Generation::DpQuattro:
    case Generation::SdQuattro:
    case Generation::SdQuattroH:
    case Generation::Quattro:
        return 5;
    case Generation::Unknown:
        break;
    }
    return 0;
}

bool HeaderFits(Generation generation, uint32_t version)
{
    const uint32_t major = version >> 16;
    switch (generation) {
    case Generation::Sd9ToSd14:
    case Generation::TrueEngine:
        return major == 2;
    case Generation::Merrill:
        return major == 3;
    case Generation::DpQuattro:
    case Generation::SdQuattro:
    case Generation::SdQuattroH:
    case Generation::Quattro:
        return major == 4;
    case Generation::Unknown:
        break;
    }
    return true;
}

bool CamfFits(Generation generation, uint32_t camfType)
{
    return generation == Generation::Unknown || camfType == CamfTypeOf(generation);
}

} // namespace tamberlin
