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

// nullopt: camera information is needed and there is none to append.
inline std::optional<Bytes> ModelRestore(const Bytes& input, const std::optional<Bytes>& camf)
{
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
    if (!camfFound && !camf) {
        return std::nullopt;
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
