// Renders each window as a user first meets it to a PNG file, for the
// README: tamberlin_screenshots FOLDER, on the platform's own backend.
#include <cstdio>
#include <filesystem>

#include "core/Paths.h"
#include "support/TempDir.h"
#include "ui/ExDirForm.h"
#include "ui/FailBox.h"
#include "ui/Form1.h"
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
    Save(*FailBox, out, "failure-dialog");
    FailBox->Hide();

    ExDirForm->Show();
    ui::testing::WaitFor([] { return !ExDirForm->FileListBox1->Reading(); }, 5000);
    ExDirForm->FileListBox1->Select(1);
    Save(*ExDirForm, out, "batch-window");
    ExDirForm->Hide();

    delete Form1;
    ui::UseFolderSource(nullptr);
    return 0;
}
