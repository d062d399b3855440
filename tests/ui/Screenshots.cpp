// Renders each window as a user first meets it to a PNG file, for the
// README: tamberlin_screenshots FOLDER, on the platform's own backend.
#include <cstdio>
#include <filesystem>

#include "core/files/Paths.h"
#include "support/CameraFile.h"
#include "support/JpegImage.h"
#include "support/TempDir.h"
#include "ui/ExDirForm.h"
#include "ui/FailBox.h"
#include "ui/Form1.h"
#include "ui/RescueForm.h"
#include "ui/RescueSummary.h"
#include "ui/RescueWork.h"
#include "ui/StartUp.h"
#include "ui/SuccessBox.h"
#include "ui/toolkit/Application.h"
#include "ui/toolkit/FileControls.h"
#include "ui/toolkit/Testing.h"

using namespace tamberlin;
using namespace tamberlin::test;

namespace {

// The windows pictured, made as start-up makes them.
AppState app;

// A photo whose preview is a picture of the pattern seed turns.
Bytes Photo(uint32_t seed)
{
    CameraFileOptions options;
    options.model = "SIGMA SD14";
    // Each seed gives a different preview picture, so the photos pictured differ.
    options.preview = MakeJpeg(1536, 1024, seed);
    return MakeCameraFile(options).bytes;
}

void Save(ui::Window& window, const std::string& folder, const std::string& name)
{
    window.Show();
    // The predicate never holds, so WaitFor spends its full 300 while the window draws.
    ui::testing::WaitFor([] { return false; }, 300); // let it be drawn
    // A failed save is reported, and the run goes on to the next window.
    if (!ui::testing::SaveImage(window, JoinPath(folder, name + ".png"))) {
        std::fprintf(stderr, "could not write %s\n", name.c_str());
    }
}

// A card with a few raws on it, as the batch window would find it.
class Card final : public ui::FolderSource {
public:
    explicit Card(std::string folder) : folder_(std::move(folder)) {}
    std::vector<ui::DriveInfo> Drives() override
    {
        const std::string system = DriveRootOf(folder_);
        // Two drives: the root of the drive holding the folder, and the folder itself under the
        // card label EOS_DIGITAL.
        return {{system, system, false}, {folder_, CardDriveLabel("EOS_DIGITAL"), true}};
    }
    ui::FolderNames Subfolders(const std::string& folder) override
    {
        // Subfolders come from the real folders, so DCIM appears under the card.
        return ui::SystemFolderSource().Subfolders(folder);
    }
    // The batch window opens in the card folder.
    std::string StartFolder() override { return folder_; }

private:
    std::string folder_;
};

} // namespace

int main(int argc, char** argv)
{
    ui::Application application(argc, argv);
    ui::Application::SetTitle("Tamberlin");
    if (argc != 2) {
        std::fprintf(stderr, "usage: tamberlin_screenshots FOLDER\n");
        // Without exactly one folder the program exits with 2.
        return 2;
    }
    const std::string out = FromFsPath(std::filesystem::absolute(FsPath(argv[1])));
    // The output folder is made absolute and created with any missing parents.
    std::filesystem::create_directories(FsPath(out));

    TempDir card;
    uint32_t seed = 0;
    for (const char* name : {"SDIM0041.X3F", "SDIM0042.X3F", "SDIM0043.X3F", "SDIM0044.X3F", "SDIM0045.X3F"}) {
        // The five photos take seeds 1 to 5.
        WriteFile(card / name, Photo(++seed));
    }
    NewFolder(card / "DCIM");
    Card source(card.Path());
    // Set before CreateForms so the batch window sees this card; it is cleared at the end, while
    // source still exists.
    ui::UseFolderSource(&source);

    CreateForms(app);
    Save(*app.mainWindow, out, "main-window");
    app.mainWindow->ShowProgressPanel();
    app.mainWindow->SetProgressCaption("Copying file segments");
    app.mainWindow->SetProgress(42);
    Save(*app.mainWindow, out, "main-window-restoring");
    app.mainWindow->HideProgressPanel();

    app.resultDialog->SetResultText("SDIM0042_restored.X3F created");
    Save(*app.resultDialog, out, "result-dialog");
    app.resultDialog->Hide();
    app.failureDialog->SetProblem({CameraInfoProblem::Kind::Missing, "SIGMA SD14", {}, {}});
    Save(*app.failureDialog, out, "failure-dialog");
    app.failureDialog->Hide();

    app.batchWindow->Show();
    // Waits for the list to finish reading, then selects the second file and waits for its
    // preview.
    ui::testing::WaitFor([] { return !app.batchWindow->fileList->Reading(); }, 5000);
    app.batchWindow->fileList->Select(1);
    ui::testing::WaitFor([] { return app.batchWindow->previewPane->Picture() != nullptr; }, 5000);
    Save(*app.batchWindow, out, "batch-window");
    app.batchWindow->Hide();

    // File > Rescue Card: a card in its reader and the folder chosen, the
    // rescue under way, and what it found.
    // The cards and the folder as each platform names them.
#ifdef _WIN32
    const std::vector<RemovableCard> cards = {{"\\\\.\\E:", "EOS_DIGITAL", 7'948'206'080, {"E:\\"}},
                                              {"\\\\.\\F:", "SD card", 31'914'983'424, {"F:\\"}}};
    const std::string rescuedTo = "C:\\Users\\photographer\\Pictures\\Rescued";
    const std::string good = "C:\\Users\\photographer\\Pictures\\SDIM0001.X3F";
#else
    const std::vector<RemovableCard> cards = {
        {"/dev/sdb", "EOS_DIGITAL", 7'948'206'080, {"/media/photographer/EOS_DIGITAL"}},
        {"/dev/mmcblk0", "SD card", 31'914'983'424, {}}};
    const std::string rescuedTo = "/home/photographer/Rescued";
    const std::string good = "/home/photographer/Pictures/SDIM0001.X3F";
#endif
    app.system.cardLister = [cards] { return cards; };
    app.rescueWindow->folderDialog->SetChooser([rescuedTo](const ui::FolderDialog&) { return rescuedTo; });
    // The click handlers run before Show, with the choosers set, so the window is pictured with
    // its folder and good photo filled in.
    app.rescueWindow->FolderButtonClick();
    app.rescueWindow->likeDialog->SetChooser([good](const ui::OpenDialog&) { return good; });
    app.rescueWindow->LikeButtonClick();
    app.rescueWindow->Show();
    app.rescueWindow->cardList->Select(0);
    Save(*app.rescueWindow, out, "rescue-window");
    app.rescueWindow->Hide();

    app.mainWindow->ShowProgressPanel();
    app.mainWindow->stopButton->SetVisible(true);
    // 3,210,000,000 of 7,948,206,080 bytes reads "3.2 GB of 7.9 GB", about 40 percent, the figure
    // SetProgress is given.
    app.mainWindow->SetProgressCaption(RescueProgressText(3'210'000'000, 7'948'206'080, 41, std::chrono::seconds(170)));
    app.mainWindow->SetProgress(40);
    Save(*app.mainWindow, out, "main-window-rescuing");
    app.mainWindow->stopButton->SetVisible(false);
    app.mainWindow->HideProgressPanel();

    // The summary's rows with the previews of the files written: one whose
    // preview is damaged, one only a preview.
    TempDir rescued;
    std::vector<RescuedFile> files;
    // Seven rows: four whole, one header lost, one preview only and one not restored, matching the
    // totals set below.
    const RescueKind kinds[] = {RescueKind::Whole,       RescueKind::Whole, RescueKind::HeaderLost, RescueKind::Whole,
                                RescueKind::PreviewOnly, RescueKind::Whole, RescueKind::NotRestored};
    for (size_t i = 0; i < std::size(kinds); ++i) {
        const bool preview = kinds[i] == RescueKind::PreviewOnly;
        // Named rescued-0001 to rescued-0007; the preview-only file takes .JPG.
        const std::string name = "rescued-000" + std::to_string(i + 1) + (preview ? ".JPG" : ".X3F");
        files.push_back({0, name, kinds[i], 0});
        const Bytes jpeg = MakeJpeg(1536, 1024, ++seed);
        // The fourth file, a whole one, gets only four bytes; the others get a JPEG or a photo
        // made with the next seed.
        WriteFile(rescued / name, preview ? jpeg : i == 3 ? Bytes{'F', 'O', 'V', 'b'} : Photo(seed));
    }
    RescueTotals totals;
    totals.written[RescueKind::Whole] = 4;
    totals.written[RescueKind::HeaderLost] = 1;
    totals.written[RescueKind::PreviewOnly] = 1;
    totals.written[RescueKind::NotRestored] = 1;
    app.rescueSummary->SetResult(files, totals, rescued.Path());
    app.rescueSummary->Show();
    ui::testing::WaitFor(
        [] {
            // The summary is saved once each of the first six rows shows a picture or a text.
            for (int row = 0; row < 6; ++row) {
                const ui::RowPicture picture = app.rescueSummary->fileList->PictureOf(row);
                if (picture.image == nullptr && picture.text.empty()) {
                    return false;
                }
            }
            return true;
        },
        5000);
    Save(*app.rescueSummary, out, "rescue-summary");
    app.rescueSummary->Hide();

    delete app.mainWindow;
    ui::UseFolderSource(nullptr);
    return 0;
}
