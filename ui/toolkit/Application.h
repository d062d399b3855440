// The application object: the platform's event loop, the program's title,
// the standard message boxes, and the rule that an exception escaping an
// event handler is shown to the user and the program goes on.
#pragma once

#include <exception>
#include <string>

#include "ui/toolkit/Types.h"

namespace tamberlin::ui {

class MainForm;

class Application {
public:
    // One per process, made before any window.
    Application(int& argc, char** argv);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // The caption of the taskbar button and of the standard message boxes.
    static void SetTitle(const std::string& title);
    static const std::string& Title();

    // Shows the main window and dispatches events until it has closed.
    void Run(MainForm& main);
};

// The standard exception box: the message with a full stop added when it
// has none, the title as caption, the error icon.
void ShowException(const std::string& message);

// The answer a question gives for Enter.
enum class Answer { Yes, No };

// A question with Yes and No, titled with the application's title. Enter
// gives the default answer; Escape always answers No.
bool AskYesNo(const std::string& question, Answer byDefault = Answer::Yes);

// Runs an event handler; an exception it throws is shown in the exception
// box, and the program goes on.
void CallHandler(const Handler& handler);

} // namespace tamberlin::ui
