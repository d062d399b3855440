// The restore rules written as plainly as they are said, one group and one
// byte at a time: what the output file must be, and what the progress bar
// must show. The real restore streams and splits its work; it must agree.
#pragma once

#include <optional>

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

// The restored file; nullopt when nothing is written (ModelRestoreEnd says why).
inline std::optional<Bytes> ModelRestore(const Bytes& input, const std::optional<Bytes>& camf)
{
    if (ModelRestoreEnd(input, camf) != ModelEnd::Written) {
        return std::nullopt;
    }
    const uint64_t size = input.size();
    std::vector<ModelSection> found;
    uint64_t lastDirectory = 0;
    for (uint64_t o = 0; o + 4 <= size; o += 4) {
        if (input[o] == 'S' && input[o + 1] == 'E' && input[o + 2] == 'C') {
            const char kind = static_cast<char>(input[o + 3]);
            if (kind == 'i' || kind == 'p' || kind == 'c') {
                found.push_back({static_cast<uint32_t>(o), kind});
            } else if (kind == 'd') {
                lastDirectory = o;
            }
        }
    }
    const uint64_t kept = lastDirectory != 0 ? lastDirectory : size;
    std::vector<ModelSection> listed;
    bool camfFound = false;
    for (const ModelSection& s : found) {
        if (s.offset < kept) {
            listed.push_back(s);
            camfFound = camfFound || s.kind == 'c';
        }
    }
    X3FBuilder out;
    out.Raw(Slice(input, 0, kept));
    if (!camfFound) {
        out.Raw(*camf);
        listed.push_back({static_cast<uint32_t>(kept), 'c'});
    }
    const uint32_t end = out.Size();
    std::vector<DirectoryEntry> entries;
    for (size_t i = 0; i < listed.size(); ++i) {
        const uint32_t next = i + 1 < listed.size() ? listed[i + 1].offset : end;
        const char* type = listed[i].kind == 'i' ? "IMA2" : listed[i].kind == 'p' ? "PROP" : "CAMF";
        entries.push_back(Entry(listed[i].offset, next - listed[i].offset, type));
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
