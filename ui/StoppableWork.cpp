#include "ui/StoppableWork.h"

#include "ui/toolkit/Application.h"
#include "ui/toolkit/Background.h"

bool StoppableWork::Run(const std::shared_ptr<tamberlin::FileSystem>& disk,
                        const std::function<void(tamberlin::FileSystem&)>& work, const std::function<void(bool)>& grey)
{
    tamberlin::StoppableFileSystem fs(*disk);
    fs_ = &fs;
    stopped_ = false;
    grey(true);
    const auto ended = [&] {
        fs_ = nullptr;
        grey(false);
    };
    try {
        tamberlin::ui::RunInBackground([&] { work(fs); });
    } catch (...) {
        ended();
        throw;
    }
    ended();
    return !stopped_;
}

void StoppableWork::Stop(const std::function<void()>& stop)
{
    if (fs_ == nullptr) {
        return;
    }
    stopped_ = true;
    if (stop) {
        stop();
    } else {
        fs_->Stop();
    }
}

bool StoppableWork::AllowClose(const std::function<void()>& stop)
{
    if (!Running()) {
        return true;
    }
    // The work may end while the question is up; the answer still counts,
    // and its command says what it did before the window closes.
    if (!tamberlin::ui::AskYesNo(kStopQuestion)) {
        return false;
    }
    if (!Running()) {
        return true;
    }
    closing_ = true;
    Stop(stop);
    return false;
}
