#include "core/x3f/Exif.h"

#include <algorithm>
#include <cstring>

namespace tamberlin {

namespace {

constexpr uint16_t kAscii = 2;
constexpr uint16_t kShort = 3;
constexpr uint16_t kLong = 4;
constexpr size_t kLongestText = 64;
// Segments looked at before the scan's start: cameras put the Exif first,
// or after a JFIF segment.
constexpr int kMostSegments = 16;

// Whether the bytes [at, at + count) lie inside bytes.
bool Holds(std::span<const uint8_t> bytes, uint64_t at, uint64_t count)
{
    return at <= bytes.size() && count <= bytes.size() - at;
}

// Callers check that the bytes lie inside.
uint16_t U16(std::span<const uint8_t> bytes, bool bigEndian, uint64_t at)
{
    const auto b = [&](uint64_t i) { return static_cast<uint16_t>(bytes[static_cast<size_t>(at + i)]); };
    return bigEndian ? static_cast<uint16_t>(b(0) << 8 | b(1)) : static_cast<uint16_t>(b(1) << 8 | b(0));
}

uint32_t U32(std::span<const uint8_t> bytes, bool bigEndian, uint64_t at)
{
    const uint32_t first = U16(bytes, bigEndian, at), second = U16(bytes, bigEndian, at + 2);
    return bigEndian ? first << 16 | second : second << 16 | first;
}

// The first image directory of the TIFF structure tiff.
void ForEachTiffEntry(std::span<const uint8_t> tiff, const std::function<bool(const ExifEntry&)>& seen)
{
    if (tiff.size() < 8 || !(tiff[0] == tiff[1] && (tiff[0] == 'I' || tiff[0] == 'M'))) {
        return;
    }
    const bool bigEndian = tiff[0] == 'M';
    if (U16(tiff, bigEndian, 2) != 42) {
        return;
    }
    const uint64_t directory = U32(tiff, bigEndian, 4);
    if (!Holds(tiff, directory, 2)) {
        return;
    }
    // No more entries than the bytes hold: a count of 65535 costs nothing.
    const uint64_t entries = std::min<uint64_t>(U16(tiff, bigEndian, directory), (tiff.size() - directory - 2) / 12);
    for (uint64_t i = 0; i < entries; ++i) {
        if (!seen(ExifEntry(tiff, bigEndian, directory + 2 + 12 * i))) {
            return;
        }
    }
}

bool IsExif(std::span<const uint8_t> body) { return body.size() >= 6 && std::memcmp(body.data(), "Exif\0\0", 6) == 0; }

} // namespace

uint16_t ExifEntry::Tag() const { return U16(tiff_, bigEndian_, at_); }

uint16_t ExifEntry::Type() const { return U16(tiff_, bigEndian_, at_ + 2); }

std::string ExifEntry::Text() const
{
    if (Type() != kAscii) {
        return {};
    }
    // count bytes inline, or at the offset the entry gives
    const uint64_t count = U32(tiff_, bigEndian_, at_ + 4);
    const uint64_t at = count <= 4 ? at_ + 8 : U32(tiff_, bigEndian_, at_ + 8);
    if (!Holds(tiff_, at, count)) {
        return {};
    }
    std::string text;
    for (uint64_t i = 0; i < count && text.size() < kLongestText; ++i) {
        const uint8_t byte = tiff_[static_cast<size_t>(at + i)];
        if (byte == 0) {
            break;
        }
        text += byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '?';
    }
    const size_t last = text.find_last_not_of(' ');
    text.resize(last == std::string::npos ? 0 : last + 1);
    return text;
}

std::optional<uint32_t> ExifEntry::Number() const
{
    // One value of either fits in the entry itself.
    if (U32(tiff_, bigEndian_, at_ + 4) < 1) {
        return std::nullopt;
    }
    switch (Type()) {
    case kShort:
        return U16(tiff_, bigEndian_, at_ + 8);
    case kLong:
        return U32(tiff_, bigEndian_, at_ + 8);
    default:
        return std::nullopt;
    }
}

void ForEachExifEntryOfSegment(std::span<const uint8_t> body, const std::function<bool(const ExifEntry&)>& seen)
{
    if (IsExif(body)) {
        ForEachTiffEntry(body.subspan(6), seen);
    }
}

void ForEachExifEntry(std::span<const uint8_t> jpeg, const std::function<bool(const ExifEntry&)>& seen)
{
    if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) {
        return;
    }
    size_t at = 2;
    for (int segment = 0; segment < kMostSegments && at + 4 <= jpeg.size(); ++segment) {
        if (jpeg[at] != 0xFF) {
            return;
        }
        const uint8_t marker = jpeg[at + 1];
        if (marker == 0xFF) {
            ++at; // fill before a marker
            continue;
        }
        // The scan, or the end: no Exif before them, none after.
        if (marker == 0xDA || marker == 0xD9) {
            return;
        }
        const size_t length = static_cast<size_t>(jpeg[at + 2] << 8 | jpeg[at + 3]);
        if (length < 2 || length > jpeg.size() - at - 2) {
            return;
        }
        const std::span<const uint8_t> body = jpeg.subspan(at + 4, length - 2);
        if (marker == 0xE1 && IsExif(body)) {
            ForEachExifEntryOfSegment(body, seen);
            return;
        }
        at += 2 + length;
    }
}

} // namespace tamberlin
