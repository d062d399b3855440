// tamberlin-cli rescue as a user runs it: a line per file found, never an
// overwrite, and what failed.
#include <gtest/gtest.h>

#include "support/CardImage.h"
#include "support/CliRun.h"
#include "support/TempDir.h"

namespace tamberlin::test {
namespace {

TEST_F(CliTest, RescueWritesALinePerFileAndNeverOverwrites)
{
    // A whole photo, one whose header is lost, and one whose directory is.
    const CameraFile whole = Photo(1);
    const CameraFile headless = Photo(3, 6000, 1500, 600);
    const CameraFile lost = Photo(2);
    CardImage card = AroundAHeadlessPhoto(whole, headless, lost);
    card.Scatter(0x9000 + lost.directory, 0x10000, 1);
    WriteFile(dir / "card.img", card.Get());

    WriteFile(dir / "good.X3F", Photo(9, 3000, 800, 600).bytes);
    const std::string lines = "0x0: rescued-0001.X3F whole\n"
                              "0x4000: rescued-0002.X3F header taken from good.X3F\n"
                              "0x9000: rescued-0003.X3F restored\n"
                              "3 X3F files rescued (1 whole, 1 restored, 1 header taken), 0 previews\n";
    RunResult r = Run({"rescue", "--like", "good.X3F", "card.img", "out"});
    EXPECT_EQ(r.out, lines);
    EXPECT_EQ(r.err, "") << "no progress line when standard error is not a terminal";
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(ReadFile(dir / "out/rescued-0001.X3F"), whole.bytes);
    EXPECT_EQ(ReadFile(dir / "out/rescued-0002.X3F"), headless.bytes);

    // Again into the same folder: a file there byte for byte is not written
    // again; one that differs keeps its name, and the new one gets a number.
    WriteFile(dir / "out/rescued-0001.X3F", {1, 2, 3});
    r = Run({"rescue", "card.img", "out/"});
    EXPECT_EQ(r.out, "0x0: rescued-0001-2.X3F whole\n"
                     "0x4000: rescued-0002-2.X3F header lost: rescue again with \"--like GOOD.X3F\", a good photo "
                     "from the same camera, to give it one\n"
                     "0x9000: already in " +
                         Shown("out/") +
                         " as rescued-0003.X3F, restored\n"
                         "2 X3F files rescued (1 whole, 1 header lost), 0 previews, 1 already in " +
                         Shown("out/") + "\n");
    EXPECT_EQ(r.status, 1) << "a photo still needs its header";
    EXPECT_EQ(ReadFile(dir / "out/rescued-0001.X3F"), (Bytes{1, 2, 3}));
    EXPECT_EQ(ReadFile(dir / "out/rescued-0001-2.X3F"), whole.bytes);
    EXPECT_EQ(NamesIn(dir / "out"),
              (std::vector<std::string>{"rescued-0001-2.X3F", "rescued-0001.X3F", "rescued-0002-2.X3F",
                                        "rescued-0002.X3F", "rescued-0003.X3F"}));

    // Once more: everything is there, and the photo still lacks its header.
    r = Run({"rescue", "card.img", "out"});
    EXPECT_EQ(r.out, "0x0: already in out as rescued-0001-2.X3F, whole\n"
                     "0x4000: already in out as rescued-0002-2.X3F, header lost: rescue again with \"--like "
                     "GOOD.X3F\", a good photo from the same camera, to give it one\n"
                     "0x9000: already in out as rescued-0003.X3F, restored\n"
                     "0 X3F files rescued, 0 previews, 3 already in out\n");
    EXPECT_EQ(r.status, 1) << "a photo still needs its header";
    EXPECT_EQ(NamesIn(dir / "out").size(), 5u);
    EXPECT_EQ(ReadFile(dir / "card.img"), card.Get());
}

TEST_F(CliTest, RescueSaysWhatFailedWithStatus1)
{
    // Cut off before its camera information, with no camera-info file.
    const CameraFile cut = Photo(1);
    CardImage card(0x4000);
    card.Place(0, Slice(cut.bytes, 0, cut.camf));
    WriteFile(dir / "cut.img", card.Get());
    WriteFile(dir / "empty.img", Bytes(0x4000, 0));

    RunResult r = Run({"rescue", "cut.img", "out"});
    EXPECT_EQ(r.out, "0x0: rescued-0001.X3F not restored, no camera information: run \"tamberlin-cli acquire "
                     "GOOD.X3F\" on a good file from the same camera, then \"tamberlin-cli restore " +
                         Shown("out/rescued-0001.X3F") + "\"\n1 X3F file rescued (1 not restored), 0 previews\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(ReadFile(dir / "out/rescued-0001.X3F"), card.Get());

    r = Run({"rescue", "empty.img", "out2"});
    EXPECT_EQ(r.out, "0 X3F files rescued, 0 previews\n");
    EXPECT_EQ(r.status, 1);

    r = Run({"rescue", "missing.img", "out3"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "tamberlin-cli: missing.img: no such card image or device\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(Exists(dir / "out3"));

    r = Run({"rescue", "empty.img"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("OUTDIR is required"), std::string::npos) << r.err;
}

TEST_F(CliTest, RescueOntoADiskThatFillsSaysWhatWasFoundAndWhy)
{
    const std::string small = dir / "small";
    ASSERT_TRUE(NewFolder(small));
    ScratchDisk disk;
    if (const std::string why = disk.Mount(small, 256); !why.empty()) {
        GTEST_SKIP() << why;
    }
    // Three photos of 160 KB: the disk takes one.
    CardImage card(0xC0000);
    std::vector<CameraFile> photos;
    for (uint32_t seed = 1; seed <= 3; ++seed) {
        photos.push_back(Photo(seed, 150000, 8000));
        card.Place((seed - 1) * 0x40000, photos.back().bytes);
    }
    WriteFile(dir / "card.img", card.Get());

    const RunResult r = Run({"rescue", "card.img", "small"});
    EXPECT_EQ(r.out, "0x0: rescued-0001.X3F whole\n"
                     "0x40000: Write Error\n"
                     "2 files found: 1 X3F file rescued (1 whole), 0 previews, 1 could not be written: the disk "
                     "is full\n");
    EXPECT_EQ(r.err, "tamberlin-cli: small: a file could not be written there: the disk is full; the rescue "
                     "stopped.\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(NamesIn(small), (std::vector<std::string>{"rescued-0001.X3F"}));
    EXPECT_EQ(ReadFile(small + "/rescued-0001.X3F"), photos[0].bytes);
}

} // namespace
} // namespace tamberlin::test
