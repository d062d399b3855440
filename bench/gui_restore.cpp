// The desktop program's File > Restore on one file, as a user runs it, with
// the file chosen and the result dialog answered for them: prints how long
// the work took before the result dialog came, and what the progress bar
// showed under each caption.
//
//   gui_restore X3F
#include <chrono>
#include <cstdio>
#include <map>
#include <set>

#include "ui/Form1.h"
#include "ui/StartUp.h"
#include "ui/SuccessBox.h"
#include "ui/toolkit/Application.h"
#include "ui/toolkit/Background.h"
#include "ui/toolkit/Testing.h"

using namespace tamberlin;
using Clock = std::chrono::steady_clock;

namespace {

// The windows timed, made as start-up makes them.
AppState app;

} // namespace

int main(int argc, char** argv)
{
    ui::Application application(argc, argv);
    ui::Application::SetTitle("Tamberlin");
    if (argc != 2) {
        std::fprintf(stderr, "usage: gui_restore X3F\n");
        return 2;
    }
    CreateForms(app);
    app.mainWindow->Show();
    ui::testing::ProcessEvents();

    const std::string file = argv[1];
    app.mainWindow->openDialog->SetChooser([file](const ui::OpenDialog&) { return std::optional<std::string>(file); });
    std::string outcome;
    Clock::time_point answered{};
    ui::testing::SetModalWatcher([&](ui::testing::ModalWindow& window) {
        answered = Clock::now();
        outcome = window.Name() == "SuccessBox" ? app.resultDialog->resultText->Caption() : window.Name();
        window.Answer(ui::ModalResult::OK);
    });
    // What the window shows, looked at as often as the event loop lets.
    std::map<std::string, std::set<int>> shown;
    ui::Timer sampler;
    sampler.Start(
        1, [&] { shown[app.mainWindow->progressText->Caption()].insert(app.mainWindow->progressBar->Position()); },
        true);

    const auto start = Clock::now();
    app.mainWindow->restoreItem->Click();
    const double work = std::chrono::duration<double>(answered - start).count();

    std::printf("%.3f s, %s", work, outcome.c_str());
    for (const auto& [caption, positions] : shown) {
        if (!caption.empty()) {
            std::printf("; \"%s\": %zu positions seen, the last %d", caption.c_str(), positions.size(),
                        *positions.rbegin());
        }
    }
    std::printf("\n");
    delete app.mainWindow;
    return 0;
}
