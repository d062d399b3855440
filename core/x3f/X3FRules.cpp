#include "core/x3f/X3FRules.h"

#include <algorithm>
#include <cstring>

namespace tamberlin {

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
    return kind == SectionImage || kind == SectionProperties || kind == SectionCamf || kind == SectionSppa ||
           kind == SectionDirectory;
}

const SectionType& TypeOfLetter(char kind)
{
    switch (kind) {
    case SectionImage:
        return TypeImage;
    case SectionProperties:
        return TypeProperties;
    case SectionSppa:
        return TypeSppa;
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
