#include "core/x3f/PhotoCamera.h"

#include <algorithm>

#include "core/LittleEndian.h"
#include "core/x3f/ExifCamera.h"
#include "core/x3f/PropertySection.h"
#include "core/x3f/X3FHeader.h"
#include "core/x3f/X3FRules.h"

namespace tamberlin {

namespace {

// Where an image section's type stands, before its data format.
constexpr uint64_t kImageTypeOffset = 8;

// The bytes [offset, offset + count) as read can give them.
std::vector<uint8_t> BytesAt(const ReadPhotoBytes& read, uint64_t offset, uint64_t count)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(count));
    bytes.resize(read(offset, bytes));
    return bytes;
}

} // namespace

PhotoCamera CameraOfSections(std::span<const SectionPlace> sections, const ReadPhotoBytes& read)
{
    PhotoCamera camera;
    const SectionPlace* properties = nullptr;
    const SectionPlace* preview = nullptr;
    uint64_t longestRaw = 0;
    for (const SectionPlace& section : sections) {
        if (section.letter == SectionProperties && properties == nullptr) {
            properties = &section;
        }
        if (section.letter != SectionImage || section.length < ImageHeaderSize) {
            continue;
        }
        const std::vector<uint8_t> header = BytesAt(read, section.offset, ImageHeaderSize);
        if (header.size() != ImageHeaderSize) {
            continue;
        }
        // The data format's low byte tells a JPEG, as for extraction.
        if (header[DataFormatOffset] == ImageFormatJpeg) {
            if (preview == nullptr || section.length > preview->length) {
                preview = &section;
            }
        } else if (section.length > longestRaw) {
            longestRaw = section.length;
            camera.raw = {U32LE(header.data() + kImageTypeOffset), U32LE(header.data() + DataFormatOffset),
                          U32LE(header.data() + ImageColumnsOffset), U32LE(header.data() + ImageColumnsOffset + 4)};
        }
    }
    if (properties != nullptr) {
        camera.model = CameraModelIn(
            BytesAt(read, properties->offset, std::min(properties->length, kLargestPropertyRead)));
    }
    if (camera.model.empty() && preview != nullptr) {
        camera.model = CameraInExif(BytesAt(read, preview->offset + ImageHeaderSize,
                                            std::min<uint64_t>(preview->length - ImageHeaderSize, kExifSearchBytes)))
                           .model;
    }
    return camera;
}

PhotoCamera CameraOfFile(InputFile& file, std::span<const DirectoryEntry> entries)
{
    std::vector<SectionPlace> sections;
    for (const DirectoryEntry& entry : entries) {
        sections.push_back({entry.Offset, entry.Length, SectionLetter(entry.Type)});
    }
    return CameraOfSections(sections, [&file](uint64_t offset, std::span<uint8_t> into) {
        file.Seek(offset);
        return file.Read(into.data(), into.size());
    });
}

uint32_t HeaderVersionOf(InputFile& file)
{
    uint8_t bytes[8] = {};
    file.Seek(0);
    return file.Read(bytes, sizeof bytes) == sizeof bytes ? ReadHeader(bytes).version : 0;
}

} // namespace tamberlin
