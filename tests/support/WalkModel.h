// The directory walk and the two operations built on it, written as plainly
// as their rules are said, on a byte vector: what each must report and
// write for a given file. The real code streams through a window and reuses
// positions; it must agree with this.
#pragma once

#include <algorithm>
#include <optional>
#include <string>

#include "core/Outcome.h"
#include "support/X3FBuilder.h"

namespace tamberlin::test {

struct ModelWalkResult {
    std::optional<Outcome> status; // empty, or the failure
    uint64_t offset = 0;
    uint64_t length = 0;
};

enum class ModelTest { Jpeg, Camf };

inline uint64_t ModelU32(const Bytes& file, uint64_t at)
{
    uint64_t value = 0;
    for (uint64_t i = 0; i < 4; ++i) {
        if (at + i < file.size()) {
            value |= uint64_t{file[at + i]} << (8 * i);
        }
    }
    return value;
}

inline ModelWalkResult ModelWalk(const Bytes& file, ModelTest test)
{
    const uint64_t size = file.size();
    if (size < 4) {
        return {Outcome::ZeroLengthFile};
    }
    const uint64_t end = size - 4;
    ModelWalkResult result;
    uint64_t kept = 0;
    for (uint64_t at = ModelU32(file, end) + 12; at != end; at += 12) {
        if (at + 12 > end) {
            return {Outcome::CorruptFile};
        }
        const uint64_t offset = ModelU32(file, at);
        const uint64_t length = ModelU32(file, at + 4);
        const bool passed = test == ModelTest::Camf ? file[at + 8] == 'C' && file[at + 9] == 'A' &&
                                                          file[at + 10] == 'M' && file[at + 11] == 'F'
                                                    : offset + 12 < size && file[offset + 12] == 18;
        if (offset > size) {
            return {Outcome::CorruptFile};
        }
        // Camera information: the last that passes. The preview: the one
        // with the most bytes in the file, the last of equals.
        const uint64_t inFile = std::min(length, size - offset);
        if (passed && (test == ModelTest::Camf || inFile >= kept)) {
            result.offset = offset;
            result.length = length;
            kept = inFile;
        }
    }
    return result;
}

// What an operation must end with: its outcome, and the bytes of the file
// it writes (nullopt: it writes nothing).
struct ModelOutcome {
    Outcome outcome;
    std::optional<Bytes> output;
};

// Bytes [from, to) of file, clipped at its end.
inline Bytes ModelClip(const Bytes& file, uint64_t from, uint64_t to)
{
    from = std::min<uint64_t>(from, file.size());
    to = std::min<uint64_t>(std::max(from, to), file.size());
    return Slice(file, static_cast<size_t>(from), static_cast<size_t>(to - from));
}

inline ModelOutcome ModelAcquire(const Bytes& file)
{
    const ModelWalkResult walk = ModelWalk(file, ModelTest::Camf);
    if (walk.status) {
        return {*walk.status, std::nullopt};
    }
    if (walk.length == 0) {
        return {Outcome::CamfNotFound, std::nullopt};
    }
    if (walk.offset + walk.length > file.size()) {
        return {Outcome::CorruptFile, std::nullopt};
    }
    // Saved, anything but a whole camera-information section would break
    // every restore.
    const uint64_t at = walk.offset;
    if (walk.length < 28 || file[at] != 'S' || file[at + 1] != 'E' || file[at + 2] != 'C' || file[at + 3] != 'c') {
        return {Outcome::CorruptFile, std::nullopt};
    }
    return {Outcome::CameraInfoExtracted, ModelClip(file, walk.offset, walk.offset + walk.length)};
}

inline ModelOutcome ModelExtract(const Bytes& file)
{
    const ModelWalkResult walk = ModelWalk(file, ModelTest::Jpeg);
    if (walk.status) {
        return {*walk.status, std::nullopt};
    }
    if (walk.length == 0) {
        return {Outcome::JpegNotFound, std::nullopt};
    }
    return {Outcome::Created, ModelClip(file, walk.offset + 28, walk.offset + walk.length)};
}

} // namespace tamberlin::test
