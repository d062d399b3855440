// Renders each window as a user first meets it to a PNG file, for the
// README: tamberlin_screenshots FOLDER, on the platform's own backend.
#include <cstdio>
#include <filesystem>

#include "core/Paths.h"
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

void Save(ui::Window& window, const std::string& folder, const std::string& name)
{
    window.Show();
    ui::testing::WaitFor([] { return false; }, 300); // let it be drawn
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
        return {{system, system, false}, {folder_, CardDriveLabel("EOS_DIGITAL"), true}};
    }
    ui::FolderNames Subfolders(const std::string& folder) override
    {
        return ui::SystemFolderSource().Subfolders(folder);
    }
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
        return 2;
    }
    const std::string out = FromFsPath(std::filesystem::absolute(FsPath(argv[1])));
    std::filesystem::create_directories(FsPath(out));

    TempDir card;
    for (const char* name : {"SDIM0041.X3F", "SDIM0042.X3F", "SDIM0043.X3F", "SDIM0044.X3F", "SDIM0045.X3F"}) {
        WriteFile(card / name, {1});
    }
    NewFolder(card / "DCIM");
    Card source(card.Path());
    ui::UseFolderSource(&source);

    CreateForms();
    Save(*Form1, out, "main-window");
    Form1->ShowProgressPanel();
    Form1->SetProgressCaption("Copying file segments");
    Form1->SetProgress(42);
    Save(*Form1, out, "main-window-restoring");
    Form1->HideProgressPanel();

    SuccessBox->SetResultText("SDIM0042_restored.X3F created");
    Save(*SuccessBox, out, "result-dialog");
    SuccessBox->Hide();
    FailBox->SetProblem({CameraInfoProblem::Kind::Missing, "SIGMA SD14", {}});
    Save(*FailBox, out, "failure-dialog");
    FailBox->Hide();

    ExDirForm->Show();
    ui::testing::WaitFor([] { return !ExDirForm->FileListBox1->Reading(); }, 5000);
    ExDirForm->FileListBox1->Select(1);
    Save(*ExDirForm, out, "batch-window");
    ExDirForm->Hide();

    // File > Rescue Card: a card in its reader and the folder chosen, the
    // rescue under way, and what it found.
    UseCardLister([] {
        return std::vector<RemovableCard>{
            {"/dev/sdb", "EOS_DIGITAL", 7'948'206'080, {"/media/photographer/EOS_DIGITAL"}},
            {"/dev/mmcblk0", "SD card", 31'914'983'424, {}}};
    });
    RescueForm->FolderDialog1->SetChooser([](const ui::FolderDialog&) { return "/home/photographer/Rescued"; });
    RescueForm->FolderButtonClick();
    RescueForm->LikeDialog->SetChooser(
        [](const ui::OpenDialog&) { return "/home/photographer/Pictures/SDIM0001.X3F"; });
    RescueForm->LikeButtonClick();
    RescueForm->Show();
    RescueForm->CardList->Select(0);
    Save(*RescueForm, out, "rescue-window");
    RescueForm->Hide();

    Form1->ShowProgressPanel();
    Form1->StopButton->SetVisible(true);
    Form1->SetProgressCaption(RescueProgressText(3'210'000'000, 7'948'206'080, 41, std::chrono::seconds(170)));
    Form1->SetProgress(40);
    Save(*Form1, out, "main-window-rescuing");
    Form1->StopButton->SetVisible(false);
    Form1->HideProgressPanel();

    std::vector<RescuedFile> files;
    const RescueKind kinds[] = {RescueKind::Whole, RescueKind::Whole,       RescueKind::Restored,
                                RescueKind::Whole, RescueKind::PreviewOnly, RescueKind::Whole};
    for (size_t i = 0; i < std::size(kinds); ++i) {
        const bool preview = kinds[i] == RescueKind::PreviewOnly;
        files.push_back({0, "rescued-000" + std::to_string(i + 1) + (preview ? ".JPG" : ".X3F"), kinds[i], 0});
    }
    RescueTotals totals;
    totals.written[RescueKind::Whole] = 4;
    totals.written[RescueKind::Restored] = 1;
    totals.written[RescueKind::PreviewOnly] = 1;
    RescueSummary->SetResult(files, totals, "/home/photographer/Rescued");
    Save(*RescueSummary, out, "rescue-summary");
    RescueSummary->Hide();

    delete Form1;
    ui::UseFolderSource(nullptr);
    return 0;
}
