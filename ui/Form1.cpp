#include "ui/Form1.h"

#include <cctype>
#include <utility>

#include "core/files/Paths.h"
#include "core/Platform.h"
#include "operations/AcquireCamf.h"
#include "operations/ExtractJpeg.h"
#include "operations/GoodPhotoStore.h"
#include "operations/OutputPaths.h"
#include "operations/RestoreX3F.h"
#include "ui/DiskInUse.h"
#include "ui/ExDirForm.h"
#include "ui/FailBox.h"
#include "ui/RescueForm.h"
#include "ui/RescueSummary.h"
#include "ui/RescueWork.h"
#include "ui/SuccessBox.h"
#include "ui/toolkit/Application.h"
#include "ui/toolkit/Background.h"
#include "words/CameraInfoWords.h"
#include "words/IoWords.h"
#include "words/RescueWords.h"

using namespace tamberlin;
using namespace tamberlin::ui;

TForm1::TForm1(AppState& app) : MainForm("Form1", "Tamberlin", {543, 311}, Font{11, false}), app_(app)
{
    menu = &Menu();
    fileMenu = menu->Add("FileMenu", "&File");
    restoreItem = fileMenu->Add("RestoreFile", "&Restore", [this] { RestoreFileClick(); });
    extractJpegItem = fileMenu->Add("ExtractFile", "&Extract Jpeg", [this] { ExtractFileClick(); });
    rescueCardItem = fileMenu->Add("RescueItem", "Rescue &Card...", [this] { RescueItemClick(); });
    separator = fileMenu->AddSeparator("Sep");
    separator->SetEnabled(false);
    exitItem = fileMenu->Add("FileExit", "E&xit", [this] { FileExitClick(); });
    directoryMenu = menu->Add("DirectoryMenu", "&Directory");
    extractJpegsItem = directoryMenu->Add("ExtractDirectory", "&Extract Jpegs", [this] { ExtractDirectoryClick(); });
    acquireMenu = menu->Add("AcquireMenu", "&Acquire");
    cameraInfoItem = acquireMenu->Add("AcquireCAMF", "&Camera info", [this] { AcquireCAMFClick(); });

    openDialog = new OpenDialog(*this, "OpenDialog1", "Raw files", "*.X3F", "X3F");
    outputFolderDialog = new FolderDialog(*this, "OutputFolderDialog", "Choose a folder");

    progressPanel = new Panel(Client(), "BarPanel");
    progressPanel->SetBounds({56, 32, 417, 201});
    progressPanel->SetVisible(false);
    progressBar = new ProgressBar(*progressPanel, "Bar1");
    progressBar->SetBounds({24, 112, 369, 57});
    progressText = new StaticText(*progressPanel, "BarText", Alignment::Center, Font{13, true});
    progressText->SetBounds({8, 49, 401, 40});
    stopButton = new Button(*progressPanel, "StopButton", "Stop");
    stopButton->SetBounds({171, 173, 75, 24});
    stopButton->SetVisible(false);
    stopButton->OnClick = [this] { StopButtonClick(); };
    OnFilesDropped = [this](const std::vector<std::string>& paths) { OpenGiven(paths); };
}

bool TForm1::RunOperation(const std::function<void(FileSystem&)>& operation)
{
    if (work_.Run(DiskInUse(app_.system), operation, [this](bool busy) { menu->SetEnabled(!busy); })) {
        return true;
    }
    HideProgressPanel();
    Close();
    return false;
}

WorkRunner TForm1::Runner()
{
    return [this](const std::function<void(FileSystem&)>& work) { return RunOperation(work); };
}

bool TForm1::FormCloseQuery()
{
    // A rescue stops as its Stop button stops it: the photos it finished
    // are still being put on the disk, and failing every write would lose
    // them.
    if (rescue_ != nullptr) {
        return work_.AllowClose([this] { rescue_->Stop(); });
    }
    return work_.AllowClose();
}

void TForm1::RestoreFileClick()
{
    if (const std::optional<std::string> text = RunRestore()) {
        app_.resultDialog->resultText->SetCaption(*text);
        app_.resultDialog->ShowModal();
    }
}

std::optional<std::string> TForm1::RunRestore()
{
    if (!openDialog->Execute()) {
        return std::nullopt;
    }
    app_.job.InputPath = openDialog->FileName();
    RestoreResult result;
    const WritingResult written =
        RunWritingCommand(Runner(), *outputFolderDialog, RestoredPathFor(app_.job.InputPath),
                          [this, &result](FileSystem& fs, const std::string& outputPath, Existing existing) {
                              WindowHooks hooks(app_);
                              app_.job.OutputPath = outputPath;
                              result = RestoreX3F(app_.job, GoodPhotoStore(app_.camfFile), hooks, fs, existing);
                              return Written{result.outcome.value_or(Outcome::CamfNotFound), result.outputPath};
                          });
    app_.job.OutputPath = written.outputPath;
    switch (written.end) {
    case WritingEnd::Stopped:
    case WritingEnd::Declined:
        return std::nullopt;
    case WritingEnd::NoFolder:
        SetStatus(app_.job, Outcome::WriteError, written.why);
        break;
    case WritingEnd::Ran:
        // The failure dialog has said it.
        if (result.NeedsCameraInfo()) {
            return std::nullopt;
        }
        break;
    }
    std::string text = StatusWithReason(app_.job);
    if (result.Created() && result.cameraUnknown) {
        text += "\nCamera info of an unknown camera was used: it may not be the " + result.model + "'s.";
    }
    return text;
}

void TForm1::ExtractFileClick()
{
    if (!openDialog->Execute()) {
        return;
    }
    app_.job.InputPath = openDialog->FileName();
    const WritingResult written =
        RunWritingCommand(Runner(), *outputFolderDialog, JpegPathFor(app_.job.InputPath),
                          [this](FileSystem& fs, const std::string& outputPath, Existing existing) {
                              WindowHooks hooks(app_);
                              app_.job.OutputPath = outputPath;
                              const Outcome outcome = ExtractJpeg(app_.job, hooks, fs, existing);
                              return Written{outcome, app_.job.OutputPath};
                          });
    app_.job.OutputPath = written.outputPath;
    switch (written.end) {
    case WritingEnd::Stopped:
    case WritingEnd::Declined:
        return;
    case WritingEnd::NoFolder:
        SetStatus(app_.job, Outcome::WriteError, written.why);
        app_.resultDialog->SetResultText(StatusWithReason(app_.job));
        break;
    case WritingEnd::Ran:
        break;
    }
    app_.resultDialog->ShowModal();
}

void TForm1::RescueItemClick()
{
    app_.rescueWindow->SetMessage("");
    while (app_.rescueWindow->ShowModal() == ModalResult::OK) {
        const std::string card = app_.rescueWindow->CardPath();
        const std::string folder(TrimTrailingSeparators(app_.rescueWindow->OutFolder()));
        const std::string like = app_.rescueWindow->LikeFile();
        WindowRescue listener([this](const std::string& text, int percent) {
            SetProgressCaption(text);
            SetProgress(percent);
        });
        RescueRun run;
        std::optional<DiskServiceCard> service;
        SetProgressCaption("Opening " + card);
        SetProgress(0);
        stopButton->SetCaption("Stop");
        stopButton->SetEnabled(true);
        stopButton->SetVisible(true);
        ShowProgressPanel();
        rescue_ = &listener;
        const DiskServiceOpener diskService = DesktopDiskService(app_.system);
        const bool finished = RunOperation([&](FileSystem& fs) {
            // Asking the disk service for the card may wait on the user's
            // password: on the worker too.
            CardAccess access(fs, diskService);
            RescueSettings settings;
            settings.outFolder = folder;
            settings.camfFile = app_.camfFile;
            settings.camfByModel = true;
            settings.likeFile = like;
            settings.commitInBackground = true;
            run = Rescue(card, settings, listener, access);
            service = std::move(access.ServiceAnswer());
        });
        rescue_ = nullptr;
        stopButton->SetVisible(false);
        if (!finished) {
            return;
        }
        HideProgressPanel();
        if (run.refused) {
            std::string message = RefusalText(*run.refused, run.why, card, folder, service);
            if (run.likeVersion != 0) {
                message += " (" + UnknownHeaderText(run.likeVersion) + ".)";
            }
            app_.rescueWindow->SetMessage(message);
            continue;
        }
        app_.rescueSummary->SetResult(listener.Files(), run.totals, folder);
        app_.rescueSummary->ShowModal();
        return;
    }
}

void TForm1::StopButtonClick()
{
    if (rescue_ != nullptr) {
        rescue_->Stop();
        stopButton->SetEnabled(false);
        stopButton->SetCaption("Stopping");
    }
}

void TForm1::ExtractDirectoryClick()
{
    app_.batchWindow->ShowModal();
    app_.resultDialog->ShowModal();
}

void TForm1::OpenGiven(const std::vector<std::string>& paths)
{
    if (paths.empty() || Busy()) {
        return;
    }
    // One look at the disk, at a path the file manager has just shown; the
    // folder itself is read as the batch window reads every folder.
    const std::string& path = paths.front();
    const std::shared_ptr<FileSystem> fs = DiskInUse(app_.system);
    if (!fs->KeyOf(path)) {
        return;
    }
    if (fs->FileExists(path)) {
        const PathParts parts = SplitPath(path);
        app_.batchWindow->ShowOn(std::string(parts.folder), std::string(parts.name));
    } else {
        app_.batchWindow->ShowOn(path, "");
    }
    ExtractDirectoryClick();
}

void TForm1::AcquireCAMFClick()
{
    if (!openDialog->Execute()) {
        return;
    }
    app_.job.InputPath = openDialog->FileName();
    app_.job.OutputPath = app_.camfFile;
    AcquireResult result;
    if (!RunOperation([this, &result](FileSystem& fs) {
            GoodPhotoStore(app_.job.OutputPath).MakePlace(fs);
            result = AcquireCamf(app_.job, fs, true);
        })) {
        return;
    }
    std::string text = StatusWithReason(app_.job);
    if (result.outcome == Outcome::CameraInfoExtracted) {
        // Which camera's it is, on a line of its own, and what it replaced.
        std::string camera = AcquiredCamera(result);
        camera[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(camera[0])));
        text += "\n" + camera;
        if (const std::string replaced = ReplacedCamera(result); !replaced.empty()) {
            text += "\n(" + replaced + ")";
        }
    } else if (result.mismatch) {
        text += "\nIts Camera info does not fit it: " + CamfMismatchText(*result.mismatch) + ".";
    }
    app_.resultDialog->resultText->SetCaption(text);
    app_.resultDialog->ShowModal();
}

void TForm1::FileExitClick() { Close(); }

void TForm1::ShowProgressPanel() { progressPanel->SetVisible(true); }

void TForm1::HideProgressPanel() { progressPanel->SetVisible(false); }

void TForm1::SetProgressCaption(const std::string& text) { progressText->SetCaption(text); }

void TForm1::SetProgress(int percent) { progressBar->SetPosition(percent); }

namespace {

// Runs on the GUI thread: at once when called there, else queued.
void OnGui(std::function<void()> call, const void* mergeKey = nullptr)
{
    if (OnGuiThread()) {
        RunQueuedCalls();
        call();
    } else {
        PostToGui(std::move(call), mergeKey);
    }
}

const int kProgressKey = 0;

} // namespace

// An operation that showed the panel and ended without another hook still
// leaves it shown.
WindowHooks::~WindowHooks()
{
    if (panelPending_) {
        OnGui([&app = app_] { app.mainWindow->ShowProgressPanel(); });
    }
}

// Two queued calls may run in two turns of the event loop, with a repaint
// between them: the showing and what fills the panel go as one call.
void WindowHooks::WithPanel(std::function<void()> call, const void* mergeKey)
{
    if (std::exchange(panelPending_, false)) {
        OnGui([&app = app_, call = std::move(call)] {
            call();
            app.mainWindow->ShowProgressPanel();
        });
    } else {
        OnGui(std::move(call), mergeKey);
    }
}

void WindowHooks::ShowProgressPanel() { panelPending_ = true; }

void WindowHooks::HideProgressPanel()
{
    panelPending_ = false; // never seen, never shown
    OnGui([&app = app_] { app.mainWindow->HideProgressPanel(); });
}

void WindowHooks::SetProgressCaption(Phase phase)
{
    WithPanel([&app = app_, text = PhaseCaption(phase)] { app.mainWindow->SetProgressCaption(text); });
}

void WindowHooks::SetProgress(int percent)
{
    WithPanel([&app = app_, percent] { app.mainWindow->SetProgress(percent); }, &kProgressKey);
}

void WindowHooks::SetResultText(const JobRecord& job)
{
    WithPanel([&app = app_, text = StatusWithReason(job)] { app.resultDialog->SetResultText(text); });
}

std::string PhaseCaption(Phase phase)
{
    switch (phase) {
    case Phase::Scanning:
        break;
    case Phase::Copying:
        return "Copying file segments";
    }
    return "Scanning File";
}

void WindowHooks::ShowFailureDialog(const CameraInfoProblem& problem)
{
    WithPanel([] {});
    CallOnGui([this, &problem] { app_.failureDialog->ShowFailureDialog(problem); });
}
