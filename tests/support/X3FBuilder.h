// Small X3F-like files built byte by byte, so that each test shows the
// layout that matters to it and nothing else.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/x3f/X3FContainer.h"

namespace tamberlin::test {

using Bytes = std::vector<uint8_t>;

inline DirectoryEntry Entry(uint32_t offset, uint32_t length, std::string_view type = "IMA2")
{
    DirectoryEntry entry;
    entry.Offset = offset;
    entry.Length = length;
    for (size_t i = 0; i < entry.Type.size() && i < type.size(); ++i) {
        entry.Type[i] = type[i];
    }
    return entry;
}

class X3FBuilder {
public:
    uint32_t Size() const { return static_cast<uint32_t>(bytes_.size()); }
    const Bytes& Get() const { return bytes_; }

    // Each appender returns the offset where its bytes start.
    uint32_t Raw(const Bytes& bytes)
    {
        const uint32_t at = Size();
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
        return at;
    }
    uint32_t Text(std::string_view text) { return Raw(Bytes(text.begin(), text.end())); }
    uint32_t U32(uint32_t value)
    {
        return Raw({static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
                    static_cast<uint8_t>(value >> 24)});
    }
    uint32_t Fill(size_t count, uint8_t byte = 0xA5) { return Raw(Bytes(count, byte)); }

    // "SEC" + kind, then body bytes of a recognisable pattern.
    uint32_t Section(char kind, size_t bodySize, uint8_t seed = 1)
    {
        const uint32_t at = Text(std::string("SEC") + kind);
        for (size_t i = 0; i < bodySize; ++i) {
            bytes_.push_back(static_cast<uint8_t>(0x60 + (seed * 7 + i) % 0x1F));
        }
        return at;
    }

    // An image section: identifier, 8 bytes, the data-format word, 12 bytes,
    // then the image data.
    uint32_t Image(uint32_t dataFormat, const Bytes& data)
    {
        const uint32_t at = Text("SECi");
        Fill(8, 0x01);
        U32(dataFormat);
        Fill(12, 0x02);
        Raw(data);
        return at;
    }
    // The same, its 12 bytes giving the image's width and height.
    uint32_t Image(uint32_t dataFormat, const Bytes& data, uint32_t columns, uint32_t rows)
    {
        const uint32_t at = Text("SECi");
        Fill(8, 0x01);
        U32(dataFormat);
        U32(columns);
        U32(rows);
        Fill(4, 0x02);
        Raw(data);
        return at;
    }

    // An image section with the header cameras write: "SECi", version 2.0,
    // the image's type (1 or 3: raw; 2: a preview) and data format, its
    // columns and rows, and a row stride of 0; then the data.
    uint32_t ImageSection(uint32_t type, uint32_t dataFormat, uint32_t columns, uint32_t rows, const Bytes& data)
    {
        const uint32_t at = Text("SECi");
        for (const uint32_t field : {0x00020000u, type, dataFormat, columns, rows, 0u}) {
            U32(field);
        }
        Raw(data);
        return at;
    }

    // A camera-information section: "SECc", version 2.0, its type (2, 4 or
    // 5), four words that depend on the type, then body bytes.
    uint32_t CameraInfo(uint32_t type, const Bytes& body)
    {
        const uint32_t at = Text("SECc");
        U32(0x00020000);
        U32(type);
        if (type == 2) {
            U32(0);
            Text("FCEb");
            U32(0x00010000);
            U32(0x5A17C0DE);
        } else {
            for (const uint32_t word : {static_cast<uint32_t>(body.size()) * 2, 512u, 128u, 0u}) {
                U32(word);
            }
        }
        Raw(body);
        return at;
    }

    // Zeros up to the next multiple of 4: cameras start every section there.
    void Pad()
    {
        while (Size() % 4 != 0) {
            bytes_.push_back(0);
        }
    }

    // A property section as cameras write it: "SECp", version 2.0, the
    // count of pairs, UTF-16 characters, a reserved word, the count of
    // characters, then each pair's name and value offsets (in characters)
    // and the NUL-ended texts, of ASCII here.
    uint32_t Properties(const std::vector<std::pair<std::string, std::string>>& pairs)
    {
        std::vector<uint32_t> offsets;
        std::u16string characters;
        for (const auto& [name, value] : pairs) {
            for (const std::string* text : {&name, &value}) {
                offsets.push_back(static_cast<uint32_t>(characters.size()));
                characters.append(text->begin(), text->end());
                characters += u'\0';
            }
        }
        const uint32_t at = Text("SECp");
        U32(0x00020000);
        U32(static_cast<uint32_t>(pairs.size()));
        U32(0);
        U32(0);
        U32(static_cast<uint32_t>(characters.size()));
        for (const uint32_t offset : offsets) {
            U32(offset);
        }
        for (const char16_t c : characters) {
            bytes_.push_back(static_cast<uint8_t>(c));
            bytes_.push_back(static_cast<uint8_t>(c >> 8));
        }
        return at;
    }

    // A directory at the current end: "SECd", version, count, entries and the
    // pointer back to it.
    uint32_t Directory(const std::vector<DirectoryEntry>& entries)
    {
        const uint32_t at = Text("SECd");
        U32(0x00020000);
        U32(static_cast<uint32_t>(entries.size()));
        for (const DirectoryEntry& entry : entries) {
            U32(entry.Offset);
            U32(entry.Length);
            Raw(Bytes(entry.Type.begin(), entry.Type.end()));
        }
        U32(at);
        return at;
    }

private:
    Bytes bytes_;
};

inline Bytes Slice(const Bytes& bytes, size_t from, size_t count)
{
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                 bytes.begin() + static_cast<std::ptrdiff_t>(from + count));
}

inline Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

} // namespace tamberlin::test
