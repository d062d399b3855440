// What a photo's sections tell of its camera: the model of its properties,
// else of its full-size preview's Exif; its raw image, which tells its
// generation; and the camera information each generation writes. Read
// within bounds whatever the sections claim.
#include <gtest/gtest.h>

#include "core/x3f/ExifCamera.h"
#include "core/x3f/PhotoCamera.h"
#include "core/x3f/PropertySection.h"
#include "core/x3f/X3FContainer.h"
#include "support/CameraGenerations.h"
#include "support/MemoryFileSystem.h"

namespace tamberlin::test {
namespace {

PhotoCamera CameraOf(const Bytes& bytes)
{
    MemoryFileSystem memory;
    memory.Put("f.X3F", bytes);
    InputFile file(memory);
    const std::vector<DirectoryEntry> entries = DirectoryEntries(file, "f.X3F");
    return CameraOfFile(file, entries);
}

TEST(PhotoCamera, EveryGenerationNamesItsCameraAndItsGeneration)
{
    const Generation expected[] = {Generation::Sd9ToSd14,  Generation::Sd9ToSd14, Generation::Sd9ToSd14,
                                   Generation::TrueEngine, Generation::Merrill,   Generation::DpQuattro,
                                   Generation::SdQuattro,  Generation::SdQuattroH};
    ASSERT_EQ(Generations().size(), std::size(expected));
    for (size_t i = 0; i < Generations().size(); ++i) {
        const CameraGeneration& g = Generations()[i];
        const CameraFile f = MakeGenerationFile(g);
        const PhotoCamera camera = CameraOf(f.bytes);
        EXPECT_EQ(camera.model, g.model) << g.name;
        EXPECT_EQ(camera.raw.columns, g.rawColumns) << g.name;
        EXPECT_EQ(GenerationOf(camera.raw, g.version), expected[i]) << g.name;
        EXPECT_EQ(CamfTypeOf(expected[i]), g.camfType) << g.name;
        EXPECT_TRUE(HeaderFits(expected[i], g.version)) << g.name;
    }
}

TEST(PhotoCamera, ThePropertiesNameTheCameraElseTheLargestPreviewsExif)
{
    const CameraFile f = MakeGenerationFile(GenerationNamed("DP2"));
    // Properties that name the camera otherwise than the Exif, after the
    // file's bytes.
    X3FBuilder properties;
    properties.Raw(f.bytes);
    const uint32_t other = properties.Properties({{"CAMMODEL", "  SIGMA DP2s  "}});
    const Bytes bytes = properties.Get();
    std::vector<std::pair<uint64_t, size_t>> reads;
    const ReadPhotoBytes read = [&](uint64_t offset, std::span<uint8_t> into) {
        reads.push_back({offset, into.size()});
        const size_t count = offset < bytes.size() ? std::min<size_t>(into.size(), bytes.size() - offset) : 0;
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), count, into.begin());
        return count;
    };
    std::vector<SectionPlace> sections = {{f.smallPreview, f.smallPreviewLength, SectionImage},
                                          {f.preview, f.previewLength, SectionImage},
                                          {f.raw, f.rawLength, SectionImage}};
    EXPECT_EQ(CameraOfSections(sections, read).model, "SIGMA DP2") << "the full-size preview's, not the small one's";
    sections.push_back({other, bytes.size() - other, SectionProperties});
    EXPECT_EQ(CameraOfSections(sections, read).model, "SIGMA DP2s");

    // Sections that claim a terabyte are read no further than a property
    // section or an Exif segment can reach.
    reads.clear();
    const std::vector<SectionPlace> huge = {{f.preview, uint64_t{1} << 40, SectionImage},
                                            {other, uint64_t{1} << 40, SectionProperties}};
    EXPECT_EQ(CameraOfSections(huge, read).model, "SIGMA DP2s");
    for (const auto& [offset, size] : reads) {
        EXPECT_LE(size, std::max<uint64_t>(kExifSearchBytes, kLargestPropertyRead)) << offset;
    }
}

TEST(PhotoCamera, TheRawImageTellsTheGenerationAndTheHeaderOnlyWhereItCannot)
{
    const struct {
        const char* name;
        RawImage raw;
        uint32_t header;
        Generation generation;
    } cases[] = {
        {"an SD14's raw image", {3, 6, 0, 0}, 0x00020002, Generation::Sd9ToSd14},
        {"a DP2's raw image in a file whose header says 4.1", {3, 30, 0, 0}, 0x00040001, Generation::TrueEngine},
        {"no raw image, a Merrill's header", {}, 0x00030000, Generation::Merrill},
        {"no raw image, a Quattro's header", {}, 0x00040001, Generation::Quattro},
        // 2.x is written by the SD14 (type 2) and the DP2 (type 4) alike.
        {"no raw image, a 2.3 header", {}, 0x00020003, Generation::Unknown},
        {"a raw image of no known format", {3, 5, 0, 0}, 0, Generation::Unknown},
        {"a header of no known version", {}, 0x00050000, Generation::Unknown},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GenerationOf(c.raw, c.header), c.generation) << c.name;
    }
    // Only what a generation's cameras are not known to write is refused.
    EXPECT_TRUE(CamfFits(Generation::Unknown, 7));
    EXPECT_TRUE(CamfFits(Generation::SdQuattroH, 5));
    EXPECT_FALSE(CamfFits(Generation::Merrill, 5));
    EXPECT_FALSE(CamfFits(Generation::Sd9ToSd14, 4));
    EXPECT_FALSE(CamfFits(Generation::Quattro, 4));
    EXPECT_FALSE(HeaderFits(Generation::Merrill, 0x00040001));
    EXPECT_TRUE(HeaderFits(Generation::Unknown, 0x00040001));
}

} // namespace
} // namespace tamberlin::test
