// Pictures of the forms under the Win32 backend, as a user first meets
// them: tamberlin_toolkit_demo FOLDER.
#include <cstdio>
#include <filesystem>

#include "DemoForms.h"
#include "support/TempDir.h"
#include "ui/toolkit/Application.h"
#include "ui/toolkit/PathNames.h"
#include "ui/toolkit/Testing.h"

using namespace tamberlin;
using namespace tamberlin::test;

namespace {

// Shows the window, then waits the full 300 ms because the predicate never becomes true, and
// writes FOLDER\name.png. A failed write is reported on stderr and returned as false, so main can
// still go on to the other pictures.
bool Save(ui::Window& window, const std::string& folder, const std::string& name)
{
    window.Show();
    ui::testing::WaitFor([] { return false; }, 300); // let it be drawn
    const bool saved = ui::testing::SaveImage(window, folder + "\\" + name + ".png");
    if (!saved) {
        std::fprintf(stderr, "could not write %s\n", name.c_str());
    }
    return saved;
}

} // namespace

int main(int argc, char** argv)
{
    ui::Application application(argc, argv);
    ui::Application::SetTitle("Tamberlin");
    // The application object is built before the argument check. Any count of arguments other than
    // exactly one folder exits with code 2.
    if (argc != 2) {
        std::fprintf(stderr, "usage: tamberlin_toolkit_demo FOLDER\n");
        return 2;
    }
    // The folder is made absolute and turned back into the library's UTF-8 form, so later joins
    // with a backslash give full paths.
    const std::string out = ui::FromPath(std::filesystem::absolute(ui::ToPath(argv[1])));
    std::filesystem::create_directories(ui::ToPath(out));

    TempDir card;
    for (const char* name : {"SDIM0041.X3F", "SDIM0042.X3F", "SDIM0043.x3f", "SDIM0044.X3F",
                             "SDIM_holiday_in_the_mountains_0045.X3F", "notes.txt"}) {
        // Each card file is written with the single byte 1.
        WriteFile(card / name, {1});
    }
    std::filesystem::create_directory(ui::ToPath(card / "DCIM"));
    std::filesystem::create_directory(ui::ToPath(card / "MISC"));
    // Three drives are listed, and only the card's entry has true. The source has to outlive every
    // form that reads it, which is why it is cleared only after the forms' block ends.
    DemoFolders source(card.Path(),
                       {{"C:\\", "C:", false}, {card.Path(), "EOS_DIGITAL (E:)", true}, {"Z:\\", "Z:", false}});
    ui::UseFolderSource(&source);

    // Every picture's result is folded in with &=, so one failure still lets the rest be written
    // and turns the exit code into 1.
    bool saved = true;
    {
        // The forms live only inside this block, so they are destroyed before the folder source is
        // cleared.
        DemoForms forms;
        saved &= Save(*forms.main, out, "main-window");
        // The progress panel is shown with the bar at 42 for the second picture, then hidden
        // again.
        forms.main->BarPanel->SetVisible(true);
        forms.main->BarText->SetCaption("Copying file segments");
        forms.main->Bar1->SetPosition(42);
        saved &= Save(*forms.main, out, "main-window-restoring");
        forms.main->BarPanel->SetVisible(false);

        forms.success->SetResultText("SDIM0042_restored.X3F created");
        saved &= Save(*forms.success, out, "result-dialog");
        forms.success->Hide();
        saved &= Save(*forms.fail, out, "failure-dialog");
        forms.fail->Hide();

        forms.batch->Show();
        // The file list is read in the background. Up to 5 seconds is allowed for it before row 1
        // is selected, and the picture is taken either way.
        ui::testing::WaitFor([&] { return !forms.batch->FileListBox1->Reading(); }, 5000);
        forms.batch->FileListBox1->Select(1);
        saved &= Save(*forms.batch, out, "batch-window");
        forms.batch->Hide();
    }
    ui::UseFolderSource(nullptr);
    return saved ? 0 : 1;
}
