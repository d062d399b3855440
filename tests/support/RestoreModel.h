// The restore rules written as plainly as they are said, one group and one
// byte at a time: what the output file must be, and what the progress bar
// must show. The real restore streams and splits its work; it must agree.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "support/X3FBuilder.h"

namespace tamberlin::test {

struct ModelSection {
    uint32_t offset;
    char kind;
};

// Whether a camera-info file of these bytes may be spliced in: a whole
// camera-information section, its 28-byte header at least.
inline bool ModelIsCameraInfo(const Bytes& camf)
{
    return camf.size() >= 28 && camf[0] == 'S' && camf[1] == 'E' && camf[2] == 'C' && camf[3] == 'c';
}

// How a restore ends, by the rules.
enum class ModelEnd {
    Written,
    NoImage,         // no image section in the kept bytes: no X3F file (Corrupt File)
    NeedsCameraInfo, // camera information is needed and none that may be spliced in is there
};

inline ModelEnd ModelRestoreEnd(const Bytes& input, const std::optional<Bytes>& camf);

inline bool ModelIdentifierAt(const Bytes& input, uint64_t o)
{
    return o + 4 <= input.size() && input[o] == 'S' && input[o + 1] == 'E' && input[o + 2] == 'C';
}

// The types the directory at kept gives the sections it lists, by offset:
// where it is a camera's directory ("SECd", version 2.0, 1 to 1000
// entries), for each entry the file holds whose offset lies before kept on
// the 4-byte grid, whose type is of capitals and digits and not the
// directory's (for a known letter, its own type or IMAG), and where "SEC"
// and the type's first letter in lower case stand. The first entry for an offset counts.
inline std::map<uint64_t, std::string> ModelListedTypes(const Bytes& input, uint64_t kept)
{
    std::map<uint64_t, std::string> listed;
    const auto u32 = [&](uint64_t at) {
        return static_cast<uint32_t>(input[at] | input[at + 1] << 8 | input[at + 2] << 16) |
               static_cast<uint32_t>(input[at + 3]) << 24;
    };
    if (kept + 12 > input.size() || input[kept + 3] != 'd' || u32(kept + 4) != 0x00020000 || u32(kept + 8) == 0 ||
        u32(kept + 8) > 1000) {
        return listed;
    }
    for (uint64_t i = 0; i < u32(kept + 8) && kept + 12 + 12 * (i + 1) <= input.size(); ++i) {
        const uint64_t at = kept + 12 + 12 * i;
        const uint64_t offset = u32(at);
        const std::string type(input.begin() + static_cast<std::ptrdiff_t>(at + 8),
                               input.begin() + static_cast<std::ptrdiff_t>(at + 12));
        bool plain = true;
        for (const char c : type) {
            plain = plain && ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'));
        }
        const std::string own = type[0] == 'I'   ? "IMA2"
                                : type[0] == 'P' ? "PROP"
                                : type[0] == 'C' ? "CAMF"
                                : type[0] == 'S' ? "SPPA"
                                                 : type;
        if (plain && type[0] != 'D' && (type == own || type == "IMAG") && offset < kept && offset % 4 == 0 && ModelIdentifierAt(input, offset) &&
            input[offset + 3] == type[0] - 'A' + 'a' && !listed.count(offset)) {
            listed[offset] = type;
        }
    }
    return listed;
}

// The restored file; nullopt when nothing is written (ModelRestoreEnd says why).
inline std::optional<Bytes> ModelRestore(const Bytes& input, const std::optional<Bytes>& camf)
{
    if (ModelRestoreEnd(input, camf) != ModelEnd::Written) {
        return std::nullopt;
    }
    const uint64_t size = input.size();
    uint64_t lastDirectory = 0;
    for (uint64_t o = 0; o + 4 <= size; o += 4) {
        if (ModelIdentifierAt(input, o) && input[o + 3] == 'd') {
            lastDirectory = o;
        }
    }
    const uint64_t kept = lastDirectory != 0 ? lastDirectory : size;
    const std::map<uint64_t, std::string> listedTypes =
        lastDirectory != 0 ? ModelListedTypes(input, kept) : std::map<uint64_t, std::string>();
    // Sections of the letters restore knows, and of any other letter where
    // the old directory lists them; each with the old directory's type, or
    // its letter's.
    std::vector<std::pair<ModelSection, std::string>> listed;
    bool camfFound = false;
    for (uint64_t o = 0; o + 4 <= kept; o += 4) {
        if (!ModelIdentifierAt(input, o)) {
            continue;
        }
        const char kind = static_cast<char>(input[o + 3]);
        const auto old = listedTypes.find(o);
        const std::string known = kind == 'i'   ? "IMA2"
                                  : kind == 'p' ? "PROP"
                                  : kind == 'c' ? "CAMF"
                                  : kind == 's' ? "SPPA"
                                                : "";
        if (old != listedTypes.end()) {
            listed.push_back({{static_cast<uint32_t>(o), kind}, old->second});
        } else if (!known.empty()) {
            listed.push_back({{static_cast<uint32_t>(o), kind}, known});
        } else {
            continue;
        }
        camfFound = camfFound || kind == 'c';
    }
    X3FBuilder out;
    out.Raw(Slice(input, 0, kept));
    if (!camfFound) {
        out.Raw(*camf);
        listed.push_back({{static_cast<uint32_t>(kept), 'c'}, "CAMF"});
    }
    const uint32_t end = out.Size();
    std::vector<DirectoryEntry> entries;
    for (size_t i = 0; i < listed.size(); ++i) {
        const uint32_t next = i + 1 < listed.size() ? listed[i + 1].first.offset : end;
        entries.push_back(Entry(listed[i].first.offset, next - listed[i].first.offset, listed[i].second));
    }
    out.Directory(entries);
    return out.Get();
}

inline ModelEnd ModelRestoreEnd(const Bytes& input, const std::optional<Bytes>& camf)
{
    uint64_t lastDirectory = 0;
    for (uint64_t o = 0; o + 4 <= input.size(); o += 4) {
        if (input[o] == 'S' && input[o + 1] == 'E' && input[o + 2] == 'C' && input[o + 3] == 'd') {
            lastDirectory = o;
        }
    }
    const uint64_t kept = lastDirectory != 0 ? lastDirectory : input.size();
    bool image = false;
    bool camfFound = false;
    for (uint64_t o = 0; o + 4 <= kept; o += 4) {
        if (input[o] == 'S' && input[o + 1] == 'E' && input[o + 2] == 'C') {
            image = image || input[o + 3] == 'i';
            camfFound = camfFound || input[o + 3] == 'c';
        }
    }
    if (!image) {
        return ModelEnd::NoImage;
    }
    return camfFound || (camf && ModelIsCameraInfo(*camf)) ? ModelEnd::Written : ModelEnd::NeedsCameraInfo;
}

// The bar's positions: one per scanned group, then one per copied byte,
// with repeats of the same value dropped.
inline std::vector<int> ModelProgress(uint64_t size, uint64_t kept)
{
    std::vector<int> shown;
    auto show = [&](uint64_t done, uint64_t total) {
        const int percent = static_cast<int>(done * 100 / total);
        if (shown.empty() || shown.back() != percent) {
            shown.push_back(percent);
        }
    };
    for (uint64_t o = 0; o < size; o += 4) {
        show(o, size);
    }
    for (uint64_t j = 0; j < kept; ++j) {
        show(j, kept);
    }
    return shown;
}

} // namespace tamberlin::test
