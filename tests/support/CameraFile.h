// The one builder of a file laid out as the camera writes it: header,
// preview, raw image, camera information, properties, then the directory
// and its pointer. Each part can be left out or sized; tests damage the
// result, and the fuzz seeds start from it. For odd layouts, X3FBuilder
// builds byte by byte.
#pragma once

#include <optional>
#include <vector>

#include "support/X3FBuilder.h"

namespace tamberlin::test {

struct CameraFileOptions {
    // "FOVb", then (from 40 bytes on) the fields a camera writes: version
    // 2.3, an image of 2640 by 1760, no rotation; zeros up to this size. 0
    // leaves the header out.
    size_t headerSize = 40;
    // The preview's image data, and its data format: a JPEG stream unless
    // told otherwise. nullopt leaves the preview out.
    std::optional<Bytes> preview = Bytes(24, 0xD8);
    uint32_t previewFormat = ImageFormatJpeg;
    // A second, small JPEG preview, as cameras from the DP1 on write: right
    // after the first, or last, just before the directory, as the DP2 lays
    // it. The previews then give their sizes: 2640 by 1760 and 221 by 147.
    std::optional<Bytes> smallPreview = std::nullopt;
    bool smallPreviewLast = false;
    // The raw image's data (data format 30); nullopt leaves it out.
    std::optional<Bytes> raw = Bytes(40, 0x3C);
    // The camera information and the properties before the raw image, as
    // the DP2 and the cameras after it lay them out.
    bool sectionsBeforeRaw = false;
    // The bytes after "SECc", of X3FBuilder's pattern for camfSeed; nullopt
    // leaves the camera information out.
    std::optional<size_t> camfBody = 32;
    uint8_t camfSeed = 1;
    // The bytes after "SECp"; nullopt leaves the properties out.
    std::optional<size_t> propBody = 20;
    // A camera model: the properties are then the camera's own, naming it
    // (propBody does not count).
    std::optional<std::string> model = std::nullopt;
};

// Where each part starts (0 for a part left out); every directory entry
// runs up to the next part, the last one up to the directory.
struct CameraFile {
    Bytes bytes;
    uint32_t preview = 0, smallPreview = 0, raw = 0, camf = 0, prop = 0, directory = 0;
    // The generations' other parts: the SD9's and SD10's Huffman thumbnail
    // and pixmap, the sd Quattro's SPPA section.
    uint32_t thumbnail = 0, pixmap = 0, sppa = 0;

    // The camera-information section, identifier included.
    Bytes Camf() const { return Slice(bytes, camf, camfLength); }
    // The preview's image data.
    Bytes Jpeg() const { return Slice(bytes, preview + ImageHeaderSize, previewLength - ImageHeaderSize); }

    uint32_t previewLength = 0, smallPreviewLength = 0, rawLength = 0, camfLength = 0, propLength = 0;
    uint32_t thumbnailLength = 0, pixmapLength = 0, sppaLength = 0;
};

namespace camera_file {

// "FOVb", then the fields a camera writes, padded to headerSize; only the
// identifier when headerSize is too small for them.
inline void WriteHeader(X3FBuilder& b, size_t headerSize)
{
    if (headerSize >= 40) {
        b.Text("FOVb");
        b.U32(0x00020003);
        b.Fill(20, 0); // the file's identifier and mark bits
        b.U32(2640);
        b.U32(1760);
        b.U32(0);
        b.Fill(headerSize - 40, 0);
    } else if (headerSize != 0) {
        b.Text("FOVb");
        b.Fill(headerSize - 4, 0);
    }
}

// A part written, with where the file records it and its type in the
// directory.
struct Part {
    uint32_t* at;
    uint32_t* length;
    const char* type;
};

// The parts in file order, each with its type in the directory: the
// preview's is IMAG, as the SD9 and SD10 write some images, so that tests
// see restore keep the type a surviving directory gives and give IMA2
// where none does.
inline std::vector<Part> WriteParts(X3FBuilder& b, const CameraFileOptions& options, CameraFile& f)
{
    std::vector<Part> parts;
    const auto small = [&] {
        f.smallPreview = b.Image(ImageFormatJpeg, *options.smallPreview, 221, 147);
        parts.push_back({&f.smallPreview, &f.smallPreviewLength, "IMA2"});
    };
    if (options.preview && options.smallPreview) {
        f.preview = b.Image(options.previewFormat, *options.preview, 2640, 1760);
        parts.push_back({&f.preview, &f.previewLength, "IMA2"});
    } else if (options.preview) {
        f.preview = b.Image(options.previewFormat, *options.preview);
        parts.push_back({&f.preview, &f.previewLength, "IMAG"});
    }
    if (options.smallPreview && !options.smallPreviewLast) {
        small();
    }
    const auto raw = [&] {
        if (options.raw) {
            f.raw = b.Image(30, *options.raw);
            parts.push_back({&f.raw, &f.rawLength, "IMA2"});
        }
    };
    if (!options.sectionsBeforeRaw) {
        raw();
    }
    if (options.camfBody) {
        f.camf = b.Section('c', *options.camfBody, options.camfSeed);
        parts.push_back({&f.camf, &f.camfLength, "CAMF"});
    }
    if (options.model) {
        f.prop = b.Properties({{"CAMMANUF", "SIGMA"}, {"CAMMODEL", *options.model}, {"CAMSERIAL", "1008382"}});
        parts.push_back({&f.prop, &f.propLength, "PROP"});
    } else if (options.propBody) {
        f.prop = b.Section('p', *options.propBody);
        parts.push_back({&f.prop, &f.propLength, "PROP"});
    }
    if (options.sectionsBeforeRaw) {
        raw();
    }
    if (options.smallPreview && options.smallPreviewLast) {
        small();
    }
    return parts;
}

// The directory, each entry running up to the next part, the last one up
// to the directory.
inline void WriteDirectory(X3FBuilder& b, const std::vector<Part>& parts, CameraFile& f)
{
    std::vector<DirectoryEntry> entries;
    for (size_t i = 0; i < parts.size(); ++i) {
        const uint32_t next = i + 1 < parts.size() ? *parts[i + 1].at : b.Size();
        *parts[i].length = next - *parts[i].at;
        entries.push_back(Entry(*parts[i].at, *parts[i].length, parts[i].type));
    }
    f.directory = b.Directory(entries);
}

} // namespace camera_file

inline CameraFile MakeCameraFile(const CameraFileOptions& options = {})
{
    CameraFile f;
    X3FBuilder b;
    camera_file::WriteHeader(b, options.headerSize);
    const std::vector<camera_file::Part> parts = camera_file::WriteParts(b, options, f);
    camera_file::WriteDirectory(b, parts, f);
    f.bytes = b.Get();
    return f;
}

// A small whole file as the command-line tests hand it to the program: a
// six-byte JPEG preview (or a preview of another format), with or without
// camera information.
inline CameraFile TinyCameraFile(bool withCamf, bool withPreview = true)
{
    return MakeCameraFile({.headerSize = 16,
                           .preview = Bytes{0xFF, 0xD8, 1, 2, 0xFF, 0xD9},
                           .previewFormat = withPreview ? ImageFormatJpeg : 30u,
                           .raw = std::nullopt,
                           .camfBody = withCamf ? std::optional<size_t>(24) : std::nullopt,
                           .propBody = 8});
}

} // namespace tamberlin::test
