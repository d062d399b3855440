// Writes an X3F-like file for the benchmark, the same bytes for the same
// arguments: a header, an Exif JPEG preview of the kind cameras embed, the raw
// image, camera information, properties and the directory.
//
//   make_x3f OUTPUT SIZE [--seed N] [--cut-directory] [--model NAME] [--preview JPEG]
//            [--layout dp2]
//
// SIZE is the whole file's size in bytes (suffixes K, M, G allowed). With
// --cut-directory the directory and its pointer are left off, as on a card
// that failed while the camera was writing. --model names the camera in
// the properties (SIGMA SD14 unless told). --preview takes the preview from
// a JPEG file, one that decodes, for the thumbnails' timings. --layout dp2
// lays the sections out as the DP2 does: the camera information and the
// properties before the raw image, and a small preview after it, just
// before the directory.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

void U32(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
}

void Text(Bytes& b, const char* text) { b.insert(b.end(), text, text + std::strlen(text)); }

void Utf16(Bytes& b, const char* text)
{
    for (const char* c = text; *c; ++c) {
        b.push_back(static_cast<uint8_t>(*c));
        b.push_back(0);
    }
    b.push_back(0);
    b.push_back(0);
}

// xorshift: quick, and the same sequence everywhere.
struct Random {
    uint64_t state;
    uint64_t Next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
    void Fill(uint8_t* out, size_t count)
    {
        size_t i = 0;
        for (; i + 8 <= count; i += 8) {
            const uint64_t v = Next();
            std::memcpy(out + i, &v, 8);
        }
        for (; i < count; ++i) {
            out[i] = static_cast<uint8_t>(Next());
        }
    }
};

uint64_t ParseSize(const char* text)
{
    char* end = nullptr;
    uint64_t value = std::strtoull(text, &end, 10);
    switch (*end) {
    case 'G':
        value <<= 30;
        break;
    case 'M':
        value <<= 20;
        break;
    case 'K':
        value <<= 10;
        break;
    default:
        break;
    }
    return value;
}

// An image section header: identifier, version 2.0, type, format, size.
void ImageHeader(Bytes& b, uint32_t type, uint32_t format, uint32_t width, uint32_t height)
{
    Text(b, "SECi");
    U32(b, 0x00020000);
    U32(b, type);
    U32(b, format);
    U32(b, width);
    U32(b, height);
    U32(b, width * 3);
}

struct Arguments {
    std::string output;
    uint64_t size = 0;
    uint64_t seed = 1;
    bool cut = false;
    std::string model = "SIGMA SD14";
    std::string preview;
    bool dp2 = false;
};

// The command line; false when it is too short to say what to make.
bool ParseArguments(int argc, char** argv, Arguments& arguments)
{
    if (argc < 3) {
        return false;
    }
    arguments.output = argv[1];
    arguments.size = ParseSize(argv[2]);
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc) {
            arguments.seed = std::strtoull(argv[++i], nullptr, 10);
        } else if (std::strcmp(argv[i], "--model") == 0 && i + 1 < argc) {
            arguments.model = argv[++i];
        } else if (std::strcmp(argv[i], "--preview") == 0 && i + 1 < argc) {
            arguments.preview = argv[++i];
        } else if (std::strcmp(argv[i], "--cut-directory") == 0) {
            arguments.cut = true;
        } else if (std::strcmp(argv[i], "--layout") == 0 && i + 1 < argc) {
            arguments.dp2 = std::strcmp(argv[++i], "dp2") == 0;
        }
    }
    return true;
}

struct Entry {
    uint32_t offset, length;
    const char* type;
};

// Header: "FOVb", version 2.2, an identifier, the image size; padded to the
// extended header's end.
Bytes Header(Random& random)
{
    Bytes head;
    Text(head, "FOVb");
    U32(head, 0x00020002);
    Bytes id(16);
    random.Fill(id.data(), id.size());
    head.insert(head.end(), id.begin(), id.end());
    U32(head, 0);
    U32(head, 2640);
    U32(head, 1760);
    U32(head, 0);
    head.resize(256, 0);
    return head;
}

// A JPEG preview of width by height whose data are previewData bytes, its
// stream opening with an Exif segment, appended to out at a 4-byte boundary.
void AddPreview(Bytes& out, Random& random, uint32_t width, uint32_t height, uint64_t previewData,
                std::vector<Entry>& entries)
{
    const uint32_t previewAt = static_cast<uint32_t>(out.size());
    ImageHeader(out, 2, 18, width, height);
    // Its segment's length counts its 28 bytes after the marker.
    const Bytes exif = {0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x1C, 'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 0x2A, 0,
                        8,    0,    0,    0,    0,    0,    0,   0,   0,   0,   0, 0, 0,   0,   0,    0};
    out.insert(out.end(), exif.begin(), exif.end());
    const size_t scanStart = out.size();
    out.resize(scanStart + previewData, 0);
    // A scan whose header is 6 bytes, then entropy-coded data in which a
    // 0xFF would start a marker: none stands there, as in a real stream.
    random.Fill(out.data() + scanStart, previewData);
    const uint8_t scan[] = {0xFF, 0xDA, 0x00, 0x08, 1, 1, 0, 0, 63, 0};
    std::copy(std::begin(scan), std::end(scan), out.begin() + static_cast<std::ptrdiff_t>(scanStart));
    for (size_t i = scanStart + sizeof scan; i + 2 < out.size(); ++i) {
        out[i] = out[i] == 0xFF ? 0xFE : out[i];
    }
    out[out.size() - 2] = 0xFF;
    out[out.size() - 1] = 0xD9;
    while (out.size() % 4 != 0) {
        out.push_back(0);
    }
    entries.push_back({previewAt, static_cast<uint32_t>(out.size() - previewAt), "IMA2"});
}

// The preview after the header, taken whole from a JPEG file; false when
// it cannot be read.
bool AddPreviewFrom(const std::string& path, Bytes& head, std::vector<Entry>& entries)
{
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) {
        return false;
    }
    const uint32_t previewAt = static_cast<uint32_t>(head.size());
    ImageHeader(head, 2, 18, 2640, 1760);
    uint8_t block[65536];
    for (size_t n; (n = std::fread(block, 1, sizeof block, in)) > 0;) {
        head.insert(head.end(), block, block + n);
    }
    std::fclose(in);
    while (head.size() % 4 != 0) {
        head.push_back(0);
    }
    entries.push_back({previewAt, static_cast<uint32_t>(head.size() - previewAt), "IMA2"});
    return true;
}

// Camera information with its header as cameras write it: version, type
// and zeros up to the data. The byte at +12 must not be 18, or the section
// would pass for a JPEG preview, as any section with that byte there does.
Bytes CameraInformation(Random& random)
{
    Bytes camf;
    Text(camf, "SECc");
    U32(camf, 0x00020000);
    U32(camf, 2);
    camf.resize(28, 0);
    camf.resize(64 * 1024, 0);
    random.Fill(camf.data() + 28, camf.size() - 28);
    return camf;
}

// The properties: the camera's maker and model, in UTF-16.
Bytes Properties(const std::string& model)
{
    Bytes prop;
    Text(prop, "SECp");
    U32(prop, 0x00020000);
    U32(prop, 2); // entries
    U32(prop, 0); // UTF-16
    U32(prop, 0);
    Bytes chars;
    Utf16(chars, "CAMMANUF");
    const uint32_t makeValue = static_cast<uint32_t>(chars.size() / 2);
    Utf16(chars, "SIGMA");
    const uint32_t modelName = static_cast<uint32_t>(chars.size() / 2);
    Utf16(chars, "CAMMODEL");
    const uint32_t modelValue = static_cast<uint32_t>(chars.size() / 2);
    Utf16(chars, model.c_str());
    U32(prop, static_cast<uint32_t>(chars.size() / 2));
    U32(prop, 0);
    U32(prop, makeValue);
    U32(prop, modelName);
    U32(prop, modelValue);
    prop.insert(prop.end(), chars.begin(), chars.end());
    while (prop.size() % 4 != 0) {
        prop.push_back(0);
    }
    return prop;
}

// The raw image: its header, then rawData bytes of incompressible data,
// written in blocks.
void WriteRaw(std::FILE* out, Random& random, uint64_t rawData)
{
    Bytes raw;
    ImageHeader(raw, 3, 30, 2640, 1760);
    std::fwrite(raw.data(), 1, raw.size(), out);
    Bytes block(size_t{1} << 20);
    for (uint64_t left = rawData; left > 0;) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(left, block.size()));
        random.Fill(block.data(), n);
        // Compressed data holds no section identifiers on the 4-byte grid.
        for (size_t i = 0; i + 3 < n; i += 4) {
            if (block[i] == 'S' && block[i + 1] == 'E' && block[i + 2] == 'C') {
                block[i] = 'T';
            }
        }
        std::fwrite(block.data(), 1, n, out);
        left -= n;
    }
}

// The directory at directoryAt, with its pointer.
Bytes Directory(const std::vector<Entry>& entries, uint32_t directoryAt)
{
    Bytes dir;
    Text(dir, "SECd");
    U32(dir, 0x00020000);
    U32(dir, static_cast<uint32_t>(entries.size()));
    for (const Entry& e : entries) {
        U32(dir, e.offset);
        U32(dir, e.length);
        Text(dir, e.type);
    }
    U32(dir, directoryAt);
    return dir;
}

} // namespace

int main(int argc, char** argv)
{
    Arguments arguments;
    if (!ParseArguments(argc, argv, arguments)) {
        std::fprintf(stderr, "usage: make_x3f OUTPUT SIZE [--seed N] [--cut-directory] [--model NAME] [--preview JPEG] "
                             "[--layout dp2]\n");
        return 2;
    }
    const uint64_t size = arguments.size;
    Random random{arguments.seed * 0x9E3779B97F4A7C15ull + 1};
    std::vector<Entry> entries;
    // The header and the preview, about 2% of the file; the DP2 writes its
    // camera information and properties next, before the raw image.
    Bytes head = Header(random);
    if (arguments.preview.empty()) {
        AddPreview(head, random, 640, 424, std::max<uint64_t>(size / 50, 4096), entries);
    } else if (!AddPreviewFrom(arguments.preview, head, entries)) {
        std::perror(arguments.preview.c_str());
        return 1;
    }
    const Bytes camf = CameraInformation(random);
    const Bytes prop = Properties(arguments.model);
    // The sections after the raw image.
    Bytes tail;
    if (arguments.dp2) {
        const auto after = [&](const Bytes& section, const char* type) {
            entries.push_back({static_cast<uint32_t>(head.size()), static_cast<uint32_t>(section.size()), type});
            head.insert(head.end(), section.begin(), section.end());
        };
        after(camf, "CAMF");
        after(prop, "PROP");
    } else {
        tail.insert(tail.end(), camf.begin(), camf.end());
        tail.insert(tail.end(), prop.begin(), prop.end());
    }
    std::vector<Entry> small;
    if (arguments.dp2) {
        AddPreview(tail, random, 221, 147, 16 * 1024, small);
    }

    const uint64_t count = entries.size() + 1 + (arguments.dp2 ? 1 : 2);
    const uint64_t directory = arguments.cut ? 0 : 12 + 12 * count + 4;
    const uint64_t fixed = head.size() + 28 + tail.size() + directory;
    if (size < fixed + 4 || size > UINT32_MAX) {
        std::fprintf(stderr, "make_x3f: a size from %llu bytes to 4 GiB, please\n",
                     static_cast<unsigned long long>(fixed + 4));
        return 2;
    }
    const uint64_t rawData = (size - fixed) & ~uint64_t{3};

    std::FILE* out = std::fopen(arguments.output.c_str(), "wb");
    if (out == nullptr) {
        std::perror(arguments.output.c_str());
        return 1;
    }
    std::fwrite(head.data(), 1, head.size(), out);
    const uint32_t rawAt = static_cast<uint32_t>(head.size());
    WriteRaw(out, random, rawData);
    entries.push_back({rawAt, static_cast<uint32_t>(28 + rawData), "IMA2"});
    const uint32_t tailAt = rawAt + static_cast<uint32_t>(28 + rawData);
    std::fwrite(tail.data(), 1, tail.size(), out);
    if (arguments.dp2) {
        entries.push_back({tailAt, small.front().length, "IMA2"});
    } else {
        entries.push_back({tailAt, static_cast<uint32_t>(camf.size()), "CAMF"});
        entries.push_back({tailAt + static_cast<uint32_t>(camf.size()), static_cast<uint32_t>(prop.size()), "PROP"});
    }
    if (!arguments.cut) {
        const Bytes dir = Directory(entries, tailAt + static_cast<uint32_t>(tail.size()));
        std::fwrite(dir.data(), 1, dir.size(), out);
    }
    if (std::fclose(out) != 0) {
        std::perror(arguments.output.c_str());
        return 1;
    }
    return 0;
}
