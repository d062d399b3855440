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

bool StoppableWork::AllowClose(const std::function<void()>& stop)
{
    if (!Running()) {
        return true;
    }
    // The work may end while the question is up; the answer still counts.
    if (tamberlin::ui::AskYesNo(kStopQuestion) && fs_ != nullptr) {
        stopped_ = true;
        if (stop) {
            stop();
        } else {
            fs_->Stop();
        }
    }
    return false;
}
