// The application object: an exception that escapes an event handler is
// shown to the user, and the program goes on.
#pragma once

#include <QApplication>

class TamberlinApplication : public QApplication {
public:
    TamberlinApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// The standard exception box: the message with a full stop, titled with the
// application's title, with the error icon.
void ShowException(const char* message);
