// A photo of each X3F camera generation, from the SD9 to the sd Quattro H,
// laid out as docs/x3f-generations.md gives the public facts: the header of
// its version, its sections in its generation's order with real section
// headers (image type and format, the camera information's type), a small
// JPEG preview whose Exif names the camera, and a directory that lists
// each section with the type the camera gives it. Built on the camera-file
// builder's parts (CameraFile.h).
#pragma once

#include <string>
#include <vector>

#include "support/CameraFile.h"
#include "support/CardImage.h"
#include "support/JpegImage.h"

namespace tamberlin::test {

// The order a generation writes its sections in.
enum class SectionOrder {
    Sd9,       // raw, Huffman thumbnail, pixmap, camera information, properties; no JPEG
    Sd14,      // JPEG preview, raw, camera information, properties
    Dp2,       // JPEG preview, camera information, properties, raw, small JPEG preview
    Merrill,   // JPEG preview, camera information, properties, raw
    Quattro,   // JPEG preview, camera information, raw; no properties
    SdQuattro, // the same, then a small JPEG preview and the SPPA section
};

struct CameraGeneration {
    const char* name;  // the table's name for it
    const char* model; // CAMMODEL, and the preview's Exif Model
    uint32_t version;  // the header's
    uint32_t rawType, rawFormat;
    uint32_t camfType;
    SectionOrder order;
    uint32_t columns, rows;       // the image the header gives
    uint32_t rawColumns, rawRows; // the raw image section's
    // The raw image's type in the directory: the SD9 and SD10 list it as
    // IMAG, later cameras as IMA2.
    const char* rawEntry;
};

// One camera of each generation, oldest first.
inline const std::vector<CameraGeneration>& Generations()
{
    static const std::vector<CameraGeneration> generations = {
        {"SD9", "SIGMA SD9", 0x00020000, 3, 6, 2, SectionOrder::Sd9, 2268, 1512, 2304, 1531, "IMAG"},
        {"SD10", "SIGMA SD10", 0x00020002, 3, 6, 2, SectionOrder::Sd9, 2268, 1512, 2304, 1531, "IMAG"},
        {"SD14", "SIGMA SD14", 0x00020002, 3, 6, 2, SectionOrder::Sd14, 2640, 1760, 2688, 1792, "IMAG"},
        {"DP2", "SIGMA DP2", 0x00020003, 3, 30, 4, SectionOrder::Dp2, 2640, 1760, 2688, 1792, "IMA2"},
        {"SD1 Merrill", "SIGMA SD1 Merrill", 0x00030000, 1, 30, 4, SectionOrder::Merrill, 4704, 3136, 4928, 3264,
         "IMA2"},
        {"dp2 Quattro", "SIGMA dp2 Quattro", 0x00040001, 1, 35, 5, SectionOrder::Quattro, 5424, 3616, 5888, 3672,
         "IMA2"},
        {"sd Quattro", "SIGMA sd Quattro", 0x00040001, 1, 37, 5, SectionOrder::SdQuattro, 5424, 3616, 5504, 3680,
         "IMA2"},
        {"sd Quattro H", "SIGMA sd Quattro H", 0x00040001, 1, 39, 5, SectionOrder::SdQuattro, 6192, 4128, 6656, 4480,
         "IMA2"},
    };
    return generations;
}

inline const CameraGeneration& GenerationNamed(const std::string& name)
{
    for (const CameraGeneration& g : Generations()) {
        if (name == g.name) {
            return g;
        }
    }
    return Generations().front();
}

namespace camera_file {

// The header's length as each version writes it: 40 bytes for 2.0; the
// white-balance label and 32 extended-data entries (types, then values)
// from 2.1 (232); the colour mode from 2.3 (264); 64 entries from 3.0
// (424); 0x300 bytes for 4.x.
inline size_t HeaderLengthOf(uint32_t version)
{
    const uint32_t major = version >> 16, minor = version & 0xFFFF;
    if (major >= 4) {
        return 0x300;
    }
    if (major == 3) {
        return 104 + 64 + 64 * 4;
    }
    return minor == 0 ? 40 : minor < 3 ? 72 + 32 + 32 * 4 : 104 + 32 + 32 * 4;
}

// The header a camera of generation g writes. Its identifier: the serial
// number's digits with a leading 0, the time (a Unix time), a timer.
inline void WriteGenerationHeader(X3FBuilder& b, const CameraGeneration& g, uint32_t seed)
{
    const uint32_t start = b.Size();
    b.Text("FOVb");
    b.U32(g.version);
    b.Text("0100838" + std::to_string(seed % 10));
    b.U32(0x4B112010 + seed);
    b.U32(0x00C0FFEE * seed);
    const auto text = [&](const std::string& value, size_t size) {
        b.Text(value);
        b.Fill(size - value.size(), 0);
    };
    if (g.version >> 16 >= 4) {
        // Bytes 24 to 39 are not the older fields: four random characters
        // stand at 32, and the image's size and rotation follow at 40.
        b.Fill(8, 0);
        b.Text("Kq7Z");
        b.Fill(4, 0);
        b.U32(g.columns);
        b.U32(g.rows);
        b.U32(0);
    } else {
        b.U32(0); // mark bits
        b.U32(g.columns);
        b.U32(g.rows);
        b.U32(90);
        if (g.version != 0x00020000) {
            text("Auto", 32);
        }
        if (g.version >= 0x00020003) {
            text("Neutral", 32);
        }
        const size_t extended = g.version >> 16 >= 3 ? 64 : g.version == 0x00020000 ? 0 : 32;
        for (size_t i = 0; i < extended; ++i) {
            b.Raw({static_cast<uint8_t>(i < 10 ? i + 1 : 0)}); // exposure, contrast, ... fill light, unused
        }
        for (size_t i = 0; i < extended; ++i) {
            b.U32(0); // 0.0
        }
    }
    b.Fill(start + HeaderLengthOf(g.version) - b.Size(), 0);
}

} // namespace camera_file

// A photo of generation g, its noise and its preview's pattern from seed:
// raw data of rawSize bytes, a full-size JPEG preview of 96 by 64 naming
// the camera in its Exif (none for the SD9 and SD10), camera information
// of 600 bytes after its header. Each section is padded to 4 bytes, and
// each directory entry runs up to the next section, as cameras write them.
inline CameraFile MakeGenerationFile(const CameraGeneration& g, uint32_t seed = 1, size_t rawSize = 12000)
{
    using camera_file::Part;
    CameraFile f;
    X3FBuilder b;
    camera_file::WriteGenerationHeader(b, g, seed);
    std::vector<Part> parts;
    const auto part = [&](uint32_t at, uint32_t* offset, uint32_t* length, const char* type) {
        *offset = at;
        parts.push_back({offset, length, type});
        b.Pad();
    };
    const auto preview = [&] {
        part(b.ImageSection(2, ImageFormatJpeg, g.columns, g.rows, MakeExifJpeg("SIGMA", g.model, 96, 64, seed)),
             &f.preview, &f.previewLength, "IMA2");
    };
    const auto smallPreview = [&] {
        part(b.ImageSection(2, ImageFormatJpeg, 221, 147, MakeJpeg(16, 12, seed + 7)), &f.smallPreview,
             &f.smallPreviewLength, "IMA2");
    };
    const auto raw = [&] {
        part(b.ImageSection(g.rawType, g.rawFormat, g.rawColumns, g.rawRows, Noise(rawSize, seed * 2 + 2)), &f.raw,
             &f.rawLength, g.rawEntry);
    };
    const auto camf = [&] { part(b.CameraInfo(g.camfType, Noise(600, seed * 3 + 1)), &f.camf, &f.camfLength, "CAMF"); };
    const auto prop = [&] {
        part(b.Properties(
                 {{"CAMMANUF", "SIGMA"}, {"CAMMODEL", g.model}, {"CAMSERIAL", "100838" + std::to_string(seed)}}),
             &f.prop, &f.propLength, "PROP");
    };
    switch (g.order) {
    case SectionOrder::Sd9:
        raw();
        part(b.ImageSection(2, 11, 567, 378, Noise(900, seed * 5)), &f.thumbnail, &f.thumbnailLength, "IMA2");
        part(b.ImageSection(2, 3, 189, 126, Noise(568 * 4, seed * 7)), &f.pixmap, &f.pixmapLength, "IMAG");
        camf();
        prop();
        break;
    case SectionOrder::Sd14:
        preview();
        raw();
        camf();
        prop();
        break;
    case SectionOrder::Dp2:
        preview();
        camf();
        prop();
        raw();
        smallPreview();
        break;
    case SectionOrder::Merrill:
        preview();
        camf();
        prop();
        raw();
        break;
    case SectionOrder::Quattro:
    case SectionOrder::SdQuattro:
        preview();
        camf();
        raw();
        if (g.order == SectionOrder::SdQuattro) {
            smallPreview();
            const uint32_t at = b.Text("SECs");
            b.U32(0x00020000);
            b.Raw(Noise(64, seed * 11));
            part(at, &f.sppa, &f.sppaLength, "SPPA");
        }
        break;
    }
    camera_file::WriteDirectory(b, parts, f);
    f.bytes = b.Get();
    return f;
}

} // namespace tamberlin::test
