// The application object: an exception that escapes an event handler is
// shown to the user, and the program goes on.
#pragma once

#include <QApplication>

class TamberlinApplication : public QApplication {
public:
    TamberlinApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Start-up's windows, created once in their order: the main window, the
// batch window, the result dialog and the failure dialog.
void CreateForms();

// The standard exception box: the message with a full stop, titled with the
// application's title, with the error icon.
void ShowException(const char* message);
