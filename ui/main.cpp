// Start-up: the camera-info file's place, the application and its title, the
// four windows created once in their order, and the event loop until the
// main window closes. The exit code is always 0. Opened with an X3F file or
// a folder (a file manager's "Open with"), the batch window shows it once
// the main window is up.
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "core/job/CameraInfoLocation.h"
#include "core/Platform.h"
#include "ui/Form1.h"
#include "ui/StartUp.h"
#include "ui/toolkit/Application.h"
#include "ui/toolkit/Background.h"

int main(int argc, char** argv)
{
    tamberlin::RemoveUnfinishedOutputsOnSignals();
    AppState app{.camfFile = tamberlin::DefaultCamfFile()};
    std::unique_ptr<tamberlin::ui::Application> application;
    try {
        application = std::make_unique<tamberlin::ui::Application>(argc, argv);
        tamberlin::ui::Application::SetTitle("Tamberlin");
        CreateForms(app);
        const std::vector<std::string> given = tamberlin::ProgramArguments(argc, argv);
        if (!given.empty()) {
            tamberlin::ui::PostToGui([&app, given] { app.mainWindow->OpenGiven(given); });
        }
        application->Run(*app.mainWindow);
    } catch (const std::exception& error) {
        if (application) {
            tamberlin::ui::ShowException(error.what());
        } else {
            std::fprintf(stderr, "Tamberlin: %s\n", error.what());
        }
    }
    delete app.mainWindow;
    return 0;
}
