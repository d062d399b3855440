#include "core/x3f/X3FRules.h"

#include <algorithm>
#include <cstring>

namespace tamberlin {

std::optional<HeaderFields> ReadHeaderFields(const uint8_t* bytes)
{
    if (std::memcmp(bytes, "FOVb", 4) != 0) {
        return std::nullopt;
    }
    HeaderFields fields;
    fields.version = U32LE(bytes + 4);
    fields.columns = U32LE(bytes + 28);
    fields.rows = U32LE(bytes + 32);
    fields.rotation = U32LE(bytes + 36);
    const uint32_t major = fields.version >> 16;
    const uint32_t r = fields.rotation;
    if (major < 1 || major > 15 || (fields.version & 0xFFFF) >= 256 || fields.columns < 1 || fields.columns > 65535 ||
        fields.rows < 1 || fields.rows > 65535 || (r != 0 && r != 90 && r != 180 && r != 270)) {
        return std::nullopt;
    }
    return fields;
}

DirectoryEntry EntryAt(const uint8_t* bytes)
{
    DirectoryEntry entry;
    entry.Offset = U32LE(bytes);
    entry.Length = U32LE(bytes + 4);
    std::memcpy(entry.Type.data(), bytes + 8, entry.Type.size());
    return entry;
}

char SectionLetter(const SectionType& type)
{
    return type[0] >= 'A' && type[0] <= 'Z' ? static_cast<char>(type[0] - 'A' + 'a') : 0;
}

bool IsSectionKind(char kind)
{
    return kind == SectionImage || kind == SectionProperties || kind == SectionCamf || kind == SectionDirectory;
}

const SectionType& TypeOfLetter(char kind)
{
    switch (kind) {
    case SectionImage:
        return TypeImage;
    case SectionProperties:
        return TypeProperties;
    default:
        return TypeCamf;
    }
}

uint64_t HeaderLength(const uint8_t* entries, uint64_t count)
{
    uint64_t first = UINT32_MAX;
    for (uint64_t i = 0; i < count; ++i) {
        first = std::min<uint64_t>(first, U32LE(entries + i * DirectoryEntrySize));
    }
    return first;
}

std::optional<uint64_t> DirectoryEntryCount(const uint8_t* bytes)
{
    if (std::memcmp(bytes, "SECd", 4) != 0 || U32LE(bytes + 4) != DirectoryFormatVersion) {
        return std::nullopt;
    }
    const uint64_t count = U32LE(bytes + 8);
    if (count == 0 || count > MostDirectoryEntries) {
        return std::nullopt;
    }
    return count;
}

} // namespace tamberlin
