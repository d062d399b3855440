// Seeing what came back: the thumbnails of a rescue's summary and the batch
// window's preview pane, decoded off the window's thread, damaged previews
// among them; the files an Extract Directory could not extract, by name;
// and how quickly the pictures come for a hundred photos and for a folder
// browsed with the arrow keys.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "core/files/Paths.h"
#include "core/Platform.h"
#include "support/ForwardingFileSystem.h"
#include "support/GatedFileSystem.h"
#include "support/JpegImage.h"
#include "support/TestPlatform.h"
#include "WindowTest.h"

using namespace tamberlin;
using namespace tamberlin::test;
using ui::testing::Key;

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A key handled in a few frames (16 ms each) does not stutter, whatever the
// decoders are doing meanwhile. On a machine shared with ten other busy
// processes a handler that takes 20 ms alone takes five times as long, so
// the bound is set above that; a window that waited on a read would wait
// as long as the read, and the batch window's gated read below is held
// until the keys are done.
constexpr double kNoStutter = 250;

// How long each key took to be answered. On a machine shared with other
// work, the system may give one key's time to another process, which says
// nothing of the window; a decoding on the window's thread would slow every
// key that brings a new picture into view. So the bound holds for all keys
// but the slowest one.
class KeyTimes {
public:
    void Add(double ms) { times_.push_back(ms); }
    double Slowest() const { return times_.empty() ? 0 : *std::max_element(times_.begin(), times_.end()); }
    double AllButTheSlowest() const
    {
        if (times_.size() < 2) {
            return 0;
        }
        std::vector<double> sorted = times_;
        std::sort(sorted.begin(), sorted.end());
        return sorted[sorted.size() - 2];
    }

private:
    std::vector<double> times_;
};

// The disk, but the reads of one file wait at a gate until the test opens
// it: a preview read that comes back late, as from a card that hesitates.
class OneFileLate final : public ForwardingFileSystem {
public:
    OneFileLate() : ForwardingFileSystem(RealFileSystem()) {}

    void Hold(const std::string& path)
    {
        std::lock_guard lock(mutex_);
        held_ = path;
    }
    void Open() { gate_.Open(); }

    std::unique_ptr<ByteSource> OpenRead(const std::string& path) override
    {
        std::unique_lock lock(mutex_);
        const bool held = path == held_;
        lock.unlock();
        return held ? gate_.OpenRead(path) : inner_.OpenRead(path);
    }

private:
    GatedFileSystem gate_{RealFileSystem()};
    std::mutex mutex_;
    std::string held_;
};

// An X3F file whose preview is the JPEG image given.
Bytes PhotoWithPreview(const Bytes& jpeg)
{
    CameraFileOptions options;
    options.model = "SIGMA SD14";
    options.preview = jpeg;
    return MakeCameraFile(options).bytes;
}

// A JPEG header that promises a picture, and no picture after it.
Bytes TruncatedToItsHeader(Bytes jpeg)
{
    jpeg.resize(160);
    return jpeg;
}

// Previews as damaged cards and cameras leave them.
struct Damage {
    const char* what;
    Bytes bytes;
};

std::vector<Damage> DamagedPreviews()
{
    const Bytes good = MakeJpeg(640, 480, 1);
    Bytes garbage(4096);
    for (size_t i = 0; i < garbage.size(); ++i) {
        garbage[i] = static_cast<uint8_t>(i * 131 + 7);
    }
    Bytes zeroSize = good; // width and height 0 in the frame header
    Bytes huge = good;     // 65535 by 65535: gigabytes if decoded whole
    for (size_t i = 2; i + 9 < good.size(); ++i) {
        if (good[i] == 0xFF && good[i + 1] == 0xC0) {
            zeroSize[i + 5] = zeroSize[i + 6] = zeroSize[i + 7] = zeroSize[i + 8] = 0;
            huge[i + 5] = huge[i + 6] = huge[i + 7] = huge[i + 8] = 0xFF;
            break;
        }
    }
    Bytes noTables = good; // the Huffman tables overwritten
    for (size_t i = 2; i + 40 < good.size(); ++i) {
        if (good[i] == 0xFF && good[i + 1] == 0xC4) {
            std::fill(noTables.begin() + static_cast<ptrdiff_t>(i) + 5,
                      noTables.begin() + static_cast<ptrdiff_t>(i) + 40, uint8_t{0xFF});
            break;
        }
    }
    return {{"empty", {}},
            {"the start marker alone", {0xFF, 0xD8}},
            {"no JPEG at all", garbage},
            {"cut after its header", TruncatedToItsHeader(good)},
            {"a frame of no size", zeroSize},
            {"a frame too large to decode", huge},
            {"its tables overwritten", noTables}};
}

} // namespace

TEST(Pictures, AGoodPreviewIsDecodedSmallAndADamagedOneNeitherCrashesNorHangs)
{
    const ui::Size fit{84, 56};
    const auto good = ui::DecodeImage(MakeJpeg(640, 480, 1), fit);
    ASSERT_NE(good, nullptr);
    EXPECT_EQ(good->width, 74); // 4:3 fitted into 3:2
    EXPECT_EQ(good->height, 56);
    EXPECT_EQ(good->pixels.size(), size_t{74} * 56);

    for (const Damage& damage : DamagedPreviews()) {
        SCOPED_TRACE(damage.what);
        const Clock::time_point start = Clock::now();
        const auto picture = ui::DecodeImage(damage.bytes, fit);
        // What a decoder makes of a damaged picture is its own (a cut one
        // may come out grey below the cut); it is never larger than asked.
        if (picture != nullptr) {
            EXPECT_LE(picture->width, fit.width);
            EXPECT_LE(picture->height, fit.height);
        }
        EXPECT_LT(MsSince(start), 2000);
    }
    EXPECT_EQ(ui::DecodeImage(DamagedPreviews()[5].bytes, fit), nullptr);
    EXPECT_EQ(ui::FittedSize({65535, 3}, {84, 56}), (ui::Size{84, 1}));
}

class PreviewTest : public WindowTest {
protected:
    PreviewTest() { madeWith_ = disk_; }

    // Waits until every row of the summary on the screen has its picture,
    // or knows it has none: asked for by the list's drawing alone, as the
    // cache shows, without the test asking for any.
    static bool AllVisibleShown(const std::string& folder, const std::vector<RescuedFile>& files, int timeoutMs = 10000)
    {
        return ui::testing::WaitFor(
            [&] {
                const auto [first, count] = app.rescueSummary->fileList->VisibleRows();
                for (int row = first; row < first + count; ++row) {
                    const auto known =
                        app.rescueSummary->Previews().Peek(JoinPath(folder, files[static_cast<size_t>(row)].name));
                    if (!known || known->state == ui::Thumbnails::State::Loading) {
                        return false;
                    }
                }
                return count > 0;
            },
            timeoutMs);
    }

    // The batch window's pane shows the preview of path, as read for it.
    static bool PaneShows(const std::string& path)
    {
        const auto known = app.batchWindow->Previews().Peek(path);
        return known && known->state == ui::Thumbnails::State::Shown && known->picture != nullptr &&
               app.batchWindow->previewPane->Picture() == known->picture;
    }

    const std::shared_ptr<OneFileLate> disk_ = std::make_shared<OneFileLate>();
};

TEST_F(PreviewTest, TheSummaryShowsEachPhotosPreviewOrSaysItHasNone)
{
    const std::string out = dir_ / "rescued";
    NewFolder(out);
    WriteFile(JoinPath(out, "SDIM0001.X3F"), PhotoWithPreview(MakeJpeg(640, 427, 1)));
    WriteFile(JoinPath(out, "SDIM0002.X3F"), PhotoWithPreview(DamagedPreviews()[2].bytes));
    WriteFile(JoinPath(out, "rescued-0001.JPG"), MakeJpeg(320, 213, 2));
    WriteFile(JoinPath(out, "SDIM0003.X3F"), SmallCameraFile(true, false)); // no JPEG preview at all
    std::vector<RescuedFile> files(4);
    files[0].name = "SDIM0001.X3F";
    files[1].name = "SDIM0002.X3F";
    files[1].kind = RescueKind::HeaderLost;
    files[2].name = "rescued-0001.JPG";
    files[2].kind = RescueKind::PreviewOnly;
    files[3].name = "SDIM0003.X3F";
    files[3].kind = RescueKind::NotRestored;
    RescueTotals totals;
    totals.written[RescueKind::Whole] = 1;
    totals.written[RescueKind::HeaderLost] = 1;
    totals.written[RescueKind::PreviewOnly] = 1;
    totals.written[RescueKind::NotRestored] = 1;
    std::vector<std::pair<std::string, std::string>> opened;
    ui::testing::SetFolderOpener([&](const std::string& folder, const std::string& selected) {
        opened.emplace_back(folder, selected);
        return true;
    });

    app.rescueSummary->SetResult(files, totals, out);
    ModalDriver driver;
    driver.Expect("RescueSummary", [&](ModalDriver::ModalWindow& window) {
        ASSERT_TRUE(AllVisibleShown(out, files));
        ui::ListView& list = *app.rescueSummary->fileList;
        EXPECT_NE(list.PictureOf(0).image, nullptr);
        EXPECT_EQ(list.PictureOf(0).image->height, 56);
        EXPECT_EQ(list.PictureOf(1).image, nullptr);
        EXPECT_EQ(list.PictureOf(1).text, kNoPreviewText);
        EXPECT_NE(list.PictureOf(2).image, nullptr);
        EXPECT_EQ(list.PictureOf(3).text, kNoPreviewText);
        // What is left to do is said on the row.
        EXPECT_EQ(list.Rows()[1][1], "header lost: rescue again with a good photo from the same camera");
        EXPECT_EQ(list.Rows()[3][1], "needs camera info: Acquire > Camera info on a good photo, then File > Restore");
        // A double-click shows the file in its folder.
        list.Activate(2);
        window.Answer(ui::ModalResult::OK);
    });
    app.rescueSummary->ShowModal();
    EXPECT_EQ(driver.Problems(), "");
    EXPECT_EQ(opened, (std::vector<std::pair<std::string, std::string>>{{out, JoinPath(out, "rescued-0001.JPG")}}));
    // Closed, the summary keeps no pictures.
    EXPECT_EQ(app.rescueSummary->Previews().CachedBytes(), 0u);
}

TEST_F(PreviewTest, TheBatchWindowsPaneFollowsTheHighlightedFile)
{
    const std::string folder = dir_ / "card";
    NewFolder(folder);
    WriteFile(JoinPath(folder, "A.X3F"), PhotoWithPreview(MakeJpeg(600, 400, 1)));
    WriteFile(JoinPath(folder, "B.X3F"), PhotoWithPreview(TruncatedToItsHeader(MakeJpeg(600, 400, 2))));
    WriteFile(JoinPath(folder, "C.X3F"), {'F', 'O', 'V', 'b', 1, 2, 3}); // no directory
    WriteFile(JoinPath(folder, "D.X3F"), PhotoWithPreview(MakeJpeg(400, 600, 3)));
    ModalDriver driver;
    driver.Expect("ExDirForm", [&](ModalDriver::ModalWindow&) {
        WaitForLists();
        app.batchWindow->folderList->SetDirectory(folder);
        WaitForLists();
        ui::PictureView& pane = *app.batchWindow->previewPane;
        EXPECT_EQ(pane.Text(), "");
        const auto next = [&] {
            ui::testing::PressKey(*app.batchWindow->fileList, Key::Down);
            return ui::testing::WaitFor([&] { return pane.Text() != kPreviewReadingText; }, 5000);
        };
        ASSERT_TRUE(next());
        ASSERT_NE(pane.Picture(), nullptr);
        EXPECT_EQ(pane.Picture()->width, 248); // 3:2 in the pane
        // A preview cut after its header: whatever the decoder makes of it,
        // the pane says something and the window goes on.
        ASSERT_TRUE(next());
        EXPECT_TRUE(pane.Picture() != nullptr || pane.Text() == kNoPreviewShownText);
        ASSERT_TRUE(next());
        EXPECT_EQ(pane.Picture(), nullptr);
        EXPECT_EQ(pane.Text(), "This file's directory is damaged: File > Restore mends it.");
        ASSERT_TRUE(next());
        ASSERT_NE(pane.Picture(), nullptr);
        EXPECT_EQ(pane.Picture()->height, 209); // 2:3 stands in the pane
        // Going back finds it kept.
        ui::testing::PressKey(*app.batchWindow->fileList, Key::Up);
        ui::testing::PressKey(*app.batchWindow->fileList, Key::Up);
        ui::testing::PressKey(*app.batchWindow->fileList, Key::Up);
        EXPECT_NE(pane.Picture(), nullptr);
        ui::testing::PressCloseBox(*app.batchWindow);
    });
    std::string summary;
    driver.Expect("SuccessBox", PressOk(&summary));
    Run(app.mainWindow->extractJpegsItem, driver);
}

TEST_F(PreviewTest, ExtractDirectoryNamesTheFilesItCouldNotExtract)
{
    const std::string folder = dir_ / "mixed";
    NewFolder(folder);
    WriteFile(JoinPath(folder, "GOOD.X3F"), SmallCameraFile(true));
    for (int i = 1; i <= 12; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "BAD%02d.X3F", i);
        WriteFile(JoinPath(folder, name), {'F', 'O', 'V', 'b', 0, 0, 0, 0, 9, 9, 9, 9});
    }
    WriteFile(JoinPath(folder, "EMPTY.X3F"), {});
    std::string summary;
    ModalDriver driver;
    driver.Expect("ExDirForm", [&](ModalDriver::ModalWindow&) {
        WaitForLists();
        app.batchWindow->folderList->SetDirectory(folder);
        WaitForLists();
        app.batchWindow->extractDirectoryButton->Click();
    });
    driver.Expect("SuccessBox", PressOk(&summary));
    Run(app.mainWindow->extractJpegsItem, driver);
    EXPECT_EQ(summary, "1 Jpeg files created\n13 are damaged\n"
                       "BAD01.X3F: Corrupt File\nBAD02.X3F: Corrupt File\nBAD03.X3F: Corrupt File\n"
                       "BAD04.X3F: Corrupt File\nBAD05.X3F: Corrupt File\nBAD06.X3F: Corrupt File\n"
                       "BAD07.X3F: Corrupt File\nBAD08.X3F: Corrupt File\nBAD09.X3F: Corrupt File\n"
                       "BAD10.X3F: Corrupt File\nand 3 more");
}

// How quickly the pictures come, and what they cost: printed for the
// record, and held to what a user would call no stutter; and the picture
// the keys stop on is the file's they stopped on, whatever read of a file
// passed on the way comes back after it. The folder has
// TAMBERLIN_THUMBNAIL_FILES files (200 unless set; the figures in the
// closing note of the work were taken with 1000).
TEST_F(PreviewTest, AHundredPhotosAndAFolderBrowsedWithTheArrowKeysComeWithoutStutter)
{
    const char* set = std::getenv("TAMBERLIN_THUMBNAIL_FILES");
    const int folderFiles = set != nullptr ? std::max(10, std::atoi(set)) : 200;
    // Previews of the size a camera writes: 1536 by 1024.
    const std::string photos = dir_ / "photos";
    NewFolder(photos);
    const auto nameOf = [](int i) {
        char name[32];
        std::snprintf(name, sizeof name, "SDIM%04d.X3F", i + 1);
        return std::string(name);
    };
    const auto previewOf = [](int i) { return MakeJpeg(1536, 1024, static_cast<uint32_t>(i)); };
    std::vector<RescuedFile> files;
    for (int i = 0; i < std::max(100, folderFiles); ++i) {
        WriteFile(JoinPath(photos, nameOf(i)), PhotoWithPreview(previewOf(i)));
        if (i < 100) {
            files.emplace_back();
            files.back().name = nameOf(i);
        }
    }
    const uint64_t residentBefore = ResidentBytes();
    RescueTotals totals;
    totals.written[RescueKind::Whole] = files.size();

    Clock::time_point start = Clock::now();
    double firstMs = 0;
    double allMs = 0;
    app.rescueSummary->SetResult(files, totals, photos);
    ModalDriver driver;
    size_t visible = 0;
    size_t cached = 0;
    long long grew = 0;
    driver.Expect("RescueSummary", [&](ModalDriver::ModalWindow& window) {
        const std::string first = JoinPath(photos, files[0].name);
        ASSERT_TRUE(ui::testing::WaitFor(
            [&] {
                const auto known = app.rescueSummary->Previews().Peek(first);
                return known && known->state == ui::Thumbnails::State::Shown;
            },
            10000));
        firstMs = MsSince(start);
        ASSERT_TRUE(AllVisibleShown(photos, files));
        allMs = MsSince(start);
        visible = static_cast<size_t>(app.rescueSummary->fileList->VisibleRows().second);
        // Only what the screen asked for was read.
        cached = app.rescueSummary->Previews().CachedCount();
        EXPECT_LE(cached, visible + 2);
        grew = static_cast<long long>(ResidentBytes() - residentBefore);
        std::printf("rescue summary of 100 photos: first thumbnail %.0f ms, all %zu visible %.0f ms, %zu thumbnails "
                    "kept, %zu kB; process grew %lld kB\n",
                    firstMs, visible, allMs, cached, app.rescueSummary->Previews().CachedBytes() / 1024, grew / 1024);
        // Down the whole list, a row at a time: each key is answered at
        // once, the rows drawn without their pictures until they come.
        KeyTimes rowKeys;
        size_t cachedMost = 0;
        for (int row = 0; row < static_cast<int>(files.size()); ++row) {
            const Clock::time_point key = Clock::now();
            ui::testing::PressKey(*app.rescueSummary->fileList, Key::Down);
            rowKeys.Add(MsSince(key));
            cachedMost = std::max(cachedMost, app.rescueSummary->Previews().CachedBytes());
            ui::testing::WaitFor([] { return false; }, 10);
        }
        EXPECT_EQ(app.rescueSummary->fileList->ItemIndex(), static_cast<int>(files.size()) - 1);
        EXPECT_TRUE(AllVisibleShown(photos, files));
        std::printf("rescue summary scrolled through: slowest key %.1f ms (the next %.1f ms), thumbnails kept at "
                    "most %zu kB\n",
                    rowKeys.Slowest(), rowKeys.AllButTheSlowest(), cachedMost / 1024);
        EXPECT_LT(rowKeys.AllButTheSlowest(), kNoStutter);
        window.Answer(ui::ModalResult::OK);
    });
    app.rescueSummary->ShowModal();
    EXPECT_EQ(driver.Problems(), "");

    KeyTimes heldKeys;
    double lastShownMs = 0;
    size_t cachedMost = 0;
    // The file before the last is read late: after the key has stopped on
    // the last, and after its picture is shown.
    const std::string last = JoinPath(photos, nameOf(folderFiles - 1));
    const std::string late = JoinPath(photos, nameOf(folderFiles - 2));
    disk_->Hold(late);
    ModalDriver browse(300000); // the keys alone take 30 ms each
    browse.Expect("ExDirForm", [&](ModalDriver::ModalWindow&) {
        WaitForLists();
        app.batchWindow->folderList->SetDirectory(photos);
        WaitForLists();
        ASSERT_EQ(app.batchWindow->fileList->Count(), folderFiles);
        start = Clock::now();
        ui::testing::PressKey(*app.batchWindow->fileList, Key::Down);
        ASSERT_TRUE(ui::testing::WaitFor([] { return app.batchWindow->previewPane->Picture() != nullptr; }, 10000));
        firstMs = MsSince(start);
        // Held down: a key about every 30 ms, as a keyboard repeats.
        start = Clock::now();
        for (int i = 1; i < folderFiles; ++i) {
            const Clock::time_point key = Clock::now();
            ui::testing::PressKey(*app.batchWindow->fileList, Key::Down);
            heldKeys.Add(MsSince(key));
            cachedMost = std::max(cachedMost, app.batchWindow->Previews().CachedBytes());
            ui::testing::WaitFor([] { return false; }, 30);
        }
        allMs = MsSince(start);
        const Clock::time_point released = Clock::now();
        EXPECT_EQ(app.batchWindow->fileList->ItemIndex(), folderFiles - 1);
        ASSERT_EQ(app.batchWindow->fileList->FileName(), last);
        // The preview follows to the file the key stopped on: its own picture.
        ASSERT_TRUE(ui::testing::WaitFor([&] { return PaneShows(last); }, 10000));
        lastShownMs = MsSince(released);
        const auto decoded = ui::DecodeImage(previewOf(folderFiles - 1), app.batchWindow->Previews().Fit());
        ASSERT_NE(decoded, nullptr);
        EXPECT_EQ(app.batchWindow->previewPane->Picture()->pixels, decoded->pixels);
        // The late read comes in: the pane stays on the file highlighted.
        disk_->Open();
        ASSERT_TRUE(ui::testing::WaitFor(
            [&] {
                const auto known = app.batchWindow->Previews().Peek(late);
                return known && known->state != ui::Thumbnails::State::Loading;
            },
            10000));
        ui::testing::ProcessEvents();
        EXPECT_TRUE(PaneShows(last)) << "the pane shows the picture of the file passed before";
        ui::testing::PressCloseBox(*app.batchWindow);
    });
    std::string summary;
    browse.Expect("SuccessBox", PressOk(&summary));
    Run(app.mainWindow->extractJpegsItem, browse);
    std::printf("batch folder of %d files: first preview %.0f ms; the arrow key held through all: %.0f ms, slowest "
                "key %.1f ms (the next %.1f ms), last preview %.0f ms after the key was let go; previews kept at most "
                "%zu kB; process "
                "grew %lld kB\n",
                folderFiles, firstMs, allMs, heldKeys.Slowest(), heldKeys.AllButTheSlowest(), lastShownMs,
                cachedMost / 1024, static_cast<long long>(ResidentBytes() - residentBefore) / 1024);
    EXPECT_LT(heldKeys.AllButTheSlowest(), kNoStutter);
    EXPECT_LE(cachedMost, size_t{8} << 20);
}
