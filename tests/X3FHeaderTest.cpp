// The one reader of X3F headers: every generation's header read for its
// fields, the Quattros' at their own places; versions no camera writes
// refused with their number; and bytes too few, or fields no camera
// writes, never read past or taken for a header.
#include <gtest/gtest.h>

#include "core/x3f/X3FHeader.h"
#include "support/CameraGenerations.h"

namespace tamberlin::test {
namespace {

Bytes HeaderOf(const CameraGeneration& g)
{
    X3FBuilder b;
    camera_file::WriteGenerationHeader(b, g, 1);
    return b.Get();
}

// The first bytes of a header: "FOVb", version, then words from byte 8 on.
Bytes Header(uint32_t version, std::initializer_list<std::pair<size_t, uint32_t>> words, size_t size = 64)
{
    Bytes bytes(std::max<size_t>(size, 64), 0);
    std::copy_n("FOVb", 4, bytes.begin());
    const auto put = [&](size_t at, uint32_t value) {
        for (size_t i = 0; i < 4; ++i) {
            bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
        }
    };
    put(4, version);
    for (const auto& [at, value] : words) {
        put(at, value);
    }
    bytes.resize(size);
    return bytes;
}

TEST(X3FHeader, ReadsEveryGenerationsFieldsWhereItsCamerasWriteThem)
{
    for (const CameraGeneration& g : Generations()) {
        const Bytes header = HeaderOf(g);
        ASSERT_EQ(header.size(), HeaderLengthOf(g.version)) << g.name;
        const HeaderReading reading = ReadHeader(header);
        ASSERT_TRUE(reading.fields) << g.name;
        EXPECT_EQ(reading.fields->version, g.version) << g.name;
        EXPECT_EQ(reading.fields->columns, g.columns) << g.name;
        EXPECT_EQ(reading.fields->rows, g.rows) << g.name;
        EXPECT_EQ(reading.fields->rotation, g.version >> 16 == 4 ? 0u : 90u) << g.name;
        // The fields are all in the first bytes: a sector's start is enough.
        EXPECT_TRUE(IsCameraHeader(std::span(header).first(HeaderFieldsSize))) << g.name;
    }
    // A Quattro's bytes 24 to 39 are not the older fields: read there, its
    // random characters would be an image of a billion rows.
    const Bytes quattro = HeaderOf(GenerationNamed("dp2 Quattro"));
    Bytes asOlder = quattro;
    asOlder[6] = 3; // version 3.1: the fields read at 28
    EXPECT_FALSE(ReadHeader(asOlder).fields);
    EXPECT_EQ(ReadHeader(asOlder).fault, HeaderFault::ImpossibleFields);
}

TEST(X3FHeader, RefusesWhatNoCameraWritesAndNamesAnUnknownVersion)
{
    const struct {
        const char* name;
        Bytes bytes;
        HeaderFault fault;
        uint32_t version; // as the reading gives it
    } cases[] = {
        {"no FOVb", Bytes(64, 'F'), HeaderFault::NotAHeader, 0},
        {"FOVb alone", Bytes{'F', 'O', 'V', 'b'}, HeaderFault::NotAHeader, 0},
        {"version 1.0", Header(0x00010000, {{28, 100}, {32, 100}}), HeaderFault::UnknownVersion, 0x00010000},
        {"version 2.4", Header(0x00020004, {{28, 100}, {32, 100}}), HeaderFault::UnknownVersion, 0x00020004},
        {"version 5.0", Header(0x00050000, {{40, 100}, {44, 100}}), HeaderFault::UnknownVersion, 0x00050000},
        {"version 0.0", Header(0, {{28, 100}, {32, 100}}), HeaderFault::UnknownVersion, 0},
        {"no width", Header(0x00020003, {{32, 100}}), HeaderFault::ImpossibleFields, 0x00020003},
        {"a width too large", Header(0x00020003, {{28, 65536}, {32, 100}}), HeaderFault::ImpossibleFields, 0x00020003},
        {"no height", Header(0x00040001, {{40, 100}}), HeaderFault::ImpossibleFields, 0x00040001},
        {"a rotation of 45 degrees", Header(0x00030000, {{28, 100}, {32, 100}, {36, 45}}),
         HeaderFault::ImpossibleFields, 0x00030000},
        // Fewer bytes than the version's fields take: nothing past them is
        // read (the sanitizers watch), and they are no header.
        {"a 2.3 header cut at its rotation", Header(0x00020003, {{28, 100}, {32, 100}}, 39),
         HeaderFault::ImpossibleFields, 0x00020003},
        {"a 4.1 header cut at its rotation", Header(0x00040001, {{40, 100}, {44, 100}}, 51),
         HeaderFault::ImpossibleFields, 0x00040001},
    };
    for (const auto& c : cases) {
        const HeaderReading reading = ReadHeader(c.bytes);
        EXPECT_FALSE(reading.fields) << c.name;
        EXPECT_EQ(reading.fault, c.fault) << c.name;
        EXPECT_EQ(reading.version, c.version) << c.name;
    }
    EXPECT_EQ(VersionText(0x00050000), "5.0");
    EXPECT_EQ(VersionText(0x00040001), "4.1");
    // The smallest that is one: a 2.0 header of 40 bytes.
    EXPECT_TRUE(IsCameraHeader(Header(0x00020000, {{28, 1}, {32, 1}, {36, 270}}, 40)));
}

TEST(X3FHeader, GivesEachVersionsLength)
{
    const struct {
        uint32_t version;
        uint64_t length;
    } cases[] = {
        {0x00020000, 40},  {0x00020001, 232}, {0x00020002, 232}, {0x00020003, 264},
        {0x00030000, 424}, {0x00040000, 768}, {0x00040001, 768}, {0x00050000, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HeaderLengthOf(c.version), c.length) << VersionText(c.version);
    }
}

} // namespace
} // namespace tamberlin::test
