#include "ui/toolkit/Application.h"

#include "ui/toolkit/Backend.h"
#include "ui/toolkit/Forms.h"

namespace tamberlin::ui {

namespace {
std::string& TitleText()
{
    static std::string title;
    return title;
}
} // namespace

Application::Application(int& argc, char** argv) { backend::Initialize(argc, argv); }

Application::~Application() { backend::Shutdown(); }

void Application::SetTitle(const std::string& title)
{
    TitleText() = title;
    backend::SetTitle(title);
}

const std::string& Application::Title() { return TitleText(); }

void Application::Run(MainForm& main)
{
    main.FormShow();
    backend::RunMainLoop(main.Native());
}

void ShowException(const std::string& message)
{
    std::string text = message;
    if (text.empty() || text.back() != '.') {
        text += '.';
    }
    backend::ShowError(Application::Title(), text);
}

bool AskYesNo(const std::string& question, Answer byDefault)
{
    return backend::AskYesNo(Application::Title(), question, byDefault == Answer::Yes);
}


void CallHandler(const Handler& handler)
{
    if (!handler) {
        return;
    }
    try {
        handler();
    } catch (const std::exception& error) {
        ShowException(error.what());
    }
}

} // namespace tamberlin::ui
