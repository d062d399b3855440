// The camera's name, read from a property section that may be damaged or
// forged: never past its bytes, and never at a cost beyond its size.
#include <gtest/gtest.h>

#include "core/x3f/PropertySection.h"
#include "support/MemoryFileSystem.h"
#include "support/X3FBuilder.h"

namespace tamberlin::test {
namespace {

Bytes Section(const std::vector<std::pair<std::string, std::string>>& pairs)
{
    X3FBuilder b;
    b.Properties(pairs);
    return b.Get();
}

void PutU32(Bytes& bytes, size_t at, uint32_t value)
{
    for (size_t i = 0; i < 4; ++i) {
        bytes.at(at + i) = static_cast<uint8_t>(value >> (8 * i));
    }
}

TEST(PropertySection, FindsTheCameraWhereverTheBytesLeadAndNothingWhereTheyDoNot)
{
    const Bytes camera = Section({{"CAMMANUF", "SIGMA"}, {"CAMMODEL", "SIGMA DP2"}, {"CAMSERIAL", "1008382"}});

    Bytes countTooLarge = camera;
    PutU32(countTooLarge, 8, 0xFFFFFFFF);
    Bytes notUtf16 = camera;
    PutU32(notUtf16, 12, 1);
    Bytes valueOffsetFarAway = camera;
    PutU32(valueOffsetFarAway, 24 + 8 + 4, 0x7FFFFFFF);
    const Bytes modelOnly = Section({{"CAMMODEL", "SIGMA DP2"}});
    const Bytes cutInTheValue = Slice(modelOnly, 0, modelOnly.size() - 8);
    // "SIGMA é𝄞": a letter of the BMP and one beyond it, as a surrogate pair.
    const Bytes utf16 = {'S', 0, 'I', 0, 'G', 0, 'M', 0, 'A', 0, ' ', 0, 0xE9, 0, 0x34, 0xD8, 0x1E, 0xDD, 0, 0};
    X3FBuilder nonAscii;
    nonAscii.Text("SECp");
    for (const uint32_t word : {0x00020000u, 1u, 0u, 0u, 19u, 0u, 9u}) {
        nonAscii.U32(word);
    }
    const std::u16string name = u"CAMMODEL";
    for (const char16_t c : name) {
        nonAscii.Raw({static_cast<uint8_t>(c), 0});
    }
    nonAscii.Raw({0, 0});
    nonAscii.Raw(utf16);

    const struct {
        const char* name;
        Bytes section;
        std::string model;
    } cases[] = {
        {"as cameras write it", camera, "SIGMA DP2"},
        {"a count of entries past the end", countTooLarge, ""},
        {"characters of another kind", notUtf16, ""},
        {"a value past the characters", valueOffsetFarAway, ""},
        {"cut in the value", cutInTheValue, "SIGMA "},
        {"a header alone", Slice(camera, 0, 24), ""},
        {"shorter than a header", Slice(camera, 0, 20), ""},
        {"another section", Concat({Bytes{'S', 'E', 'C', 'c'}, Slice(camera, 4, camera.size() - 4)}), ""},
        {"a name that only begins like it", Section({{"CAMMODELX", "no"}, {"CAMMODEL", "yes"}}), "yes"},
        {"beyond ASCII", nonAscii.Get(), "SIGMA \xC3\xA9\xF0\x9D\x84\x9E"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PropertyValue(c.section, "CAMMODEL"), c.model) << c.name;
    }
}

TEST(PropertySection, AForgedTableCostsNoMoreThanItsBytes)
{
    // Thousands of entries whose names all point at one text of thousands
    // of characters: each comparison stops a character past the name.
    X3FBuilder b;
    const uint32_t pairs = 7000;
    const uint32_t characters = 20000;
    b.Text("SECp");
    for (const uint32_t word : {0x00020000u, pairs, 0u, 0u, characters}) {
        b.U32(word);
    }
    for (uint32_t i = 0; i < pairs; ++i) {
        b.U32(0);
        b.U32(0);
    }
    b.Fill(2 * size_t{characters}, 'A');
    MemoryFileSystem fs;
    fs.Put("f", b.Get());
    InputFile file(fs);
    ASSERT_TRUE(file.Open("f"));
    EXPECT_EQ(CameraModelAt(file, 0, file.Size()), "");
}

TEST(PropertySection, TheModelIsReadAtItsSectionWithinWhatTheFileHolds)
{
    X3FBuilder b;
    b.Fill(100);
    const uint32_t at = b.Properties({{"CAMMODEL", "  SIGMA SD14  "}});
    MemoryFileSystem fs;
    fs.Put("f", b.Get());
    InputFile file(fs);
    ASSERT_TRUE(file.Open("f"));
    EXPECT_EQ(CameraModelAt(file, at, b.Size() - at), "SIGMA SD14") << "the padding is no part of the name";
    EXPECT_EQ(CameraModelAt(file, at, uint64_t{1} << 40), "SIGMA SD14") << "a length past the end";
    EXPECT_EQ(CameraModelAt(file, b.Size() + 10, 100), "");
    EXPECT_EQ(CameraModelAt(file, at, 30), "") << "cut before its characters";
}

} // namespace
} // namespace tamberlin::test
