#include "core/x3f/PropertySection.h"

#include <algorithm>
#include <vector>

#include "core/x3f/X3FLayout.h"

namespace tamberlin {

namespace {

// "SECp", version, entry count, character format, reserved, the length of
// the character data in characters; then per entry the offsets (in
// characters) of its name and value; then the characters.
constexpr size_t kHeaderSize = 24;
constexpr size_t kPairSize = 8;
constexpr uint32_t kUtf16 = 0;

uint32_t U32At(std::span<const uint8_t> bytes, size_t at)
{
    return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
           static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

// The longest value read: a model or serial number is a few words.
constexpr uint64_t kLongestValue = 256;

// The NUL-ended UTF-16 text at character index in characters, as UTF-8, of
// at most most characters (so that a forged table of thousands of entries
// pointing at one long text costs no more than its entries); unpaired
// surrogates become U+FFFD.
std::string TextAt(std::span<const uint8_t> characters, uint64_t index, uint64_t most)
{
    std::string text;
    const size_t count = characters.size() / 2;
    const auto unit = [&](size_t i) { return static_cast<uint32_t>(characters[2 * i] | characters[2 * i + 1] << 8); };
    const auto append = [&text](uint32_t code) {
        if (code < 0x80) {
            text += static_cast<char>(code);
        } else if (code < 0x800) {
            text += static_cast<char>(0xC0 | code >> 6);
            text += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            text += static_cast<char>(0xE0 | code >> 12);
            text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            text += static_cast<char>(0xF0 | code >> 18);
            text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (code & 0x3F));
        }
    };
    const uint64_t end = std::min<uint64_t>(count, index + most);
    for (uint64_t i = index; i < end && unit(static_cast<size_t>(i)) != 0; ++i) {
        const uint32_t code = unit(static_cast<size_t>(i));
        if (code >= 0xD800 && code < 0xDC00 && i + 1 < end) {
            const uint32_t low = unit(static_cast<size_t>(i + 1));
            if (low >= 0xDC00 && low < 0xE000) {
                append(0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        append(code >= 0xD800 && code < 0xE000 ? 0xFFFD : code);
    }
    return text;
}

} // namespace

std::string PropertyValue(std::span<const uint8_t> section, std::string_view name)
{
    if (section.size() < kHeaderSize || !IsSectionIdentifier(section.data()) || section[3] != SectionProperties ||
        U32At(section, 12) != kUtf16) {
        return {};
    }
    const uint64_t pairs = std::min<uint64_t>(U32At(section, 8), (section.size() - kHeaderSize) / kPairSize);
    const size_t charactersAt = kHeaderSize + static_cast<size_t>(pairs) * kPairSize;
    const uint64_t claimed = uint64_t{U32At(section, 20)} * 2;
    const std::span<const uint8_t> characters =
        section.subspan(charactersAt, static_cast<size_t>(std::min<uint64_t>(claimed, section.size() - charactersAt)));
    for (uint64_t pair = 0; pair < pairs; ++pair) {
        const size_t at = kHeaderSize + static_cast<size_t>(pair) * kPairSize;
        // One character more than the name: a longer name is another.
        if (TextAt(characters, U32At(section, at), name.size() + 1) == name) {
            return TextAt(characters, U32At(section, at + 4), kLongestValue);
        }
    }
    return {};
}

std::string CameraModelAt(InputFile& file, uint64_t offset, uint64_t length)
{
    const uint64_t end = std::min(file.Size(), offset + std::min(length, kLargestPropertyRead));
    if (offset >= end) {
        return {};
    }
    std::vector<uint8_t> section(static_cast<size_t>(end - offset));
    file.Seek(offset);
    section.resize(file.Read(section.data(), section.size()));
    return CameraModelIn(section);
}

std::string CameraModelIn(std::span<const uint8_t> section)
{
    const std::string model = PropertyValue(section, "CAMMODEL");
    // A name to tell cameras apart by: the spaces a field may be padded with
    // are no part of it.
    const auto first = model.find_first_not_of(' ');
    const auto last = model.find_last_not_of(' ');
    return first == std::string::npos ? std::string() : model.substr(first, last - first + 1);
}

} // namespace tamberlin
