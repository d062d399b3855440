// Start-up: the camera-info file's place, the application and its title, the
// four windows created once in their order, and the event loop until the
// main window closes. The exit code is always 0.
#include <cstdio>
#include <exception>

#include <QIcon>

#include "core/CameraInfoLocation.h"
#include "core/Platform.h"
#include "ui/Application.h"
#include "ui/Fail.h"
#include "ui/Success.h"
#include "ui/Tamberlin.h"
#include "ui/Test.h"

int main(int argc, char** argv)
{
    CamfFile = tamberlin::DefaultCamfFile();
    tamberlin::RemoveUnfinishedOutputsOnSignals();
    TamberlinApplication* application = nullptr;
    try {
        application = new TamberlinApplication(argc, argv);
        QApplication::setApplicationName(QStringLiteral("Tamberlin"));
        QGuiApplication::setDesktopFileName(QStringLiteral("tamberlin"));
        QApplication::setWindowIcon(QIcon(QStringLiteral(":/tamberlin.png")));

        CreateForms();

        Form1->show();
        QApplication::exec();
    } catch (const std::exception& error) {
        if (application != nullptr) {
            ShowException(error.what());
        } else {
            std::fprintf(stderr, "Tamberlin: %s\n", error.what());
        }
    }
    delete Form1;
    delete application;
    return 0;
}
