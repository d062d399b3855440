// A memory card's bytes laid out by hand: files placed at chosen sectors,
// and whatever the test likes between them (zeros, as on a fresh card, or
// the noise of old data).
#pragma once

#include <cstdint>

#include "support/CameraFile.h"
#include "support/X3FBuilder.h"

namespace tamberlin::test {

// Bytes of a seeded pattern, the same for the same seed, in which no "SEC"
// stands on the 4-byte grid and no "FOVb" anywhere: the compressed image
// data and leftovers that a card is full of.
inline Bytes Noise(size_t size, uint32_t seed)
{
    Bytes bytes(size);
    uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
    for (size_t i = 0; i < size; ++i) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        bytes[i] = static_cast<uint8_t>(state >> 24);
    }
    for (size_t i = 0; i + 3 < size; i += 4) {
        if (bytes[i] == 'S' && bytes[i + 1] == 'E' && bytes[i + 2] == 'C') {
            bytes[i] = 'T';
        }
        if (bytes[i] == 'F') {
            bytes[i] = 'G';
        }
    }
    return bytes;
}

// A photo as a camera writes it, big enough that its header, preview, raw
// image and directory lie in different sectors: a JPEG preview of
// previewSize bytes and raw data of rawSize, both noise.
inline CameraFile Photo(uint32_t seed, size_t rawSize = 6000, size_t previewSize = 1500, size_t headerSize = 40)
{
    Bytes jpeg = Noise(previewSize, seed * 2 + 1);
    jpeg[0] = 0xFF;
    jpeg[1] = 0xD8;
    jpeg[previewSize - 2] = 0xFF;
    jpeg[previewSize - 1] = 0xD9;
    return MakeCameraFile({.headerSize = headerSize,
                           .preview = jpeg,
                           .raw = Noise(rawSize, seed * 2 + 2),
                           .camfBody = 400,
                           .camfSeed = static_cast<uint8_t>(seed),
                           .propBody = 60});
}

class CardImage {
public:
    explicit CardImage(size_t size, uint8_t fill = 0) : bytes_(size, fill) {}

    // Puts bytes at offset, over what was there; returns offset.
    uint64_t Place(uint64_t offset, const Bytes& bytes)
    {
        std::copy(bytes.begin(), bytes.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(offset));
        return offset;
    }
    void Fill(uint64_t from, uint64_t to, uint8_t byte)
    {
        std::fill(bytes_.begin() + static_cast<std::ptrdiff_t>(from), bytes_.begin() + static_cast<std::ptrdiff_t>(to),
                  byte);
    }
    void Scatter(uint64_t from, uint64_t to, uint32_t seed)
    {
        Place(from, Noise(static_cast<size_t>(to - from), seed));
    }

    Bytes& Get() { return bytes_; }

private:
    Bytes bytes_;
};

// A small card of three photos: first at 0, headless at 0x4000 with its
// first sector overwritten by old data (give it a header larger than a
// sector, and its preview survives), last at 0x9000.
inline CardImage AroundAHeadlessPhoto(const CameraFile& first, const CameraFile& headless, const CameraFile& last)
{
    CardImage card(0x10000);
    card.Place(0x0000, first.bytes);
    card.Place(0x4000, headless.bytes);
    card.Scatter(0x4000, 0x4200, 5);
    card.Place(0x9000, last.bytes);
    return card;
}

} // namespace tamberlin::test
