// Start-up: the camera-info file's place, the application and its title, the
// four windows created once in their order, and the event loop until the
// main window closes. The exit code is always 0.
#include <cstdio>
#include <exception>
#include <memory>

#include "core/job/CameraInfoLocation.h"
#include "core/Platform.h"
#include "ui/Form1.h"
#include "ui/StartUp.h"
#include "ui/toolkit/Application.h"

int main(int argc, char** argv)
{
    tamberlin::RemoveUnfinishedOutputsOnSignals();
    AppState app{.camfFile = tamberlin::DefaultCamfFile()};
    std::unique_ptr<tamberlin::ui::Application> application;
    try {
        application = std::make_unique<tamberlin::ui::Application>(argc, argv);
        tamberlin::ui::Application::SetTitle("Tamberlin");
        CreateForms(app);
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
