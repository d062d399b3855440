/*
 * Main window: builds the menu, the start line and the progress panel, and runs each command's
 * operation through RunOperation, which hands it to the stoppable work runner with the disk in use
 * and greys the menu while it runs. Restore, extract and acquire record their paths in app_.job,
 * run their operation, and turn its outcome into text that ShowResult shows. CloseIfAsked then
 * closes the window when the user tried to close it during the work. Rescue loops on the rescue
 * window until a run is not refused. WindowHooks lets operations on the worker reach the windows
 * through queued calls, and holds back the panel's showing until the next hook.
 */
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
#include "ui/AboutBox.h"
#include "ui/DiskInUse.h"
#include "ui/ExDirForm.h"
#include "ui/FailBox.h"
#include "ui/RescueForm.h"
#include "ui/RescueSummary.h"
#include "ui/RescueWork.h"
#include "ui/SuccessBox.h"
#include "ui/toolkit/Application.h"
#include "ui/toolkit/Background.h"
#include "ui/toolkit/PathNames.h"
#include "words/CameraInfoWords.h"
#include "words/IoWords.h"
#include "words/RescueWords.h"

using namespace tamberlin;
using namespace tamberlin::ui;

namespace {

// Where the window's one line sends a new user.
constexpr const char* kStartLine = "Start with File > Restore for a damaged X3F file, or File > Rescue Card.";
// What the dialog says when a restore was stopped.
std::string StoppedText(const std::string& output)
{
    // Names only the last component of the output path, not its folder.
    return "Stopped\n" + std::string(LastPathComponent(output)) + " was not written.";
}

} // namespace

TForm1::TForm1(AppState& app) : MainForm("Form1", "Tamberlin", {543, 311}, Font{11, false}), app_(app)
{
    menu = &Menu();
    fileMenu = menu->Add("FileMenu", "&File");
    restoreItem = fileMenu->Add("RestoreFile", "&Restore\u2026", [this] { RestoreFileClick(); });
    extractJpegItem = fileMenu->Add("ExtractFile", "&Extract Jpeg\u2026", [this] { ExtractFileClick(); });
    rescueCardItem = fileMenu->Add("RescueItem", "Rescue &Card\u2026", [this] { RescueItemClick(); });
    separator = fileMenu->AddSeparator("Sep");
    separator->SetEnabled(false);
    exitItem = fileMenu->Add("FileExit", "E&xit", [this] { FileExitClick(); });
    directoryMenu = menu->Add("DirectoryMenu", "&Directory");
    extractJpegsItem =
        directoryMenu->Add("ExtractDirectory", "&Extract Jpegs\u2026", [this] { ExtractDirectoryClick(); });
    acquireMenu = menu->Add("AcquireMenu", "&Acquire");
    cameraInfoItem = acquireMenu->Add("AcquireCAMF", "&Camera info\u2026", [this] { AcquireCAMFClick(); });
    helpMenu = menu->Add("HelpMenu", "&Help");
    documentationItem = helpMenu->Add("Documentation", "&Documentation", [this] { DocumentationItemClick(); });
    aboutItem = helpMenu->Add("About", "&About Tamberlin\u2026", [this] { AboutItemClick(); });

    // Restore, extract and acquire share this dialog, and each sets its own title before Execute.
    openDialog = new OpenDialog(*this, "OpenDialog1", "Raw files", "*.X3F", "X3F");
    outputFolderDialog = new FolderDialog(*this, "OutputFolderDialog", "Choose a folder");

    // In the middle of the window, wherever it is made to stand.
    const Growth centred{0.5, 0, 0.5, 0};
    startText = new StaticText(Client(), "StartText", Alignment::Center);
    startText->SetBounds({8, 118, 511, 20});
    startText->SetCaption(kStartLine);
    startText->SetGrowth(centred);
    progressPanel = new Panel(Client(), "BarPanel");
    progressPanel->SetBounds({56, 32, 417, 201});
    progressPanel->SetGrowth(centred);
    // Hidden until an operation asks for it; ShowProgressPanel and HideProgressPanel swap it with
    // startText.
    progressPanel->SetVisible(false);
    progressBar = new ProgressBar(*progressPanel, "Bar1");
    progressBar->SetBounds({24, 112, 369, 57});
    progressText = new StaticText(*progressPanel, "BarText", Alignment::Center, Font{13, true});
    progressText->SetBounds({8, 49, 401, 40});
    stopButton = new Button(*progressPanel, "StopButton", "&Stop");
    stopButton->SetBounds({171, 173, 75, 24});
    // Only restore and rescue show the Stop button; extract and acquire run without it.
    stopButton->SetVisible(false);
    stopButton->OnClick = [this] { StopButtonClick(); };
    OnFilesDropped = [this](const std::vector<std::string>& paths) { OpenGiven(paths); };
}

bool TForm1::RunOperation(const std::function<void(FileSystem&)>& operation)
{
    // The callback greys the whole menu while busy, so no second command can start during a run.
    return work_.Run(DiskInUse(app_.system), operation, [this](bool busy) { menu->SetEnabled(!busy); });
}

WorkRunner TForm1::Runner()
{
    // Wraps RunOperation in a WorkRunner so RunWritingCommand runs its work the same way as the
    // other commands.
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

void TForm1::CloseIfAsked()
{
    // Acts only when a close was asked during the work; the panel is hidden before the window
    // closes.
    if (work_.Closing()) {
        work_.Closed();
        HideProgressPanel();
        Close();
    }
}

void TForm1::ShowResult(const std::string& input, const std::string& text)
{
    // When the user asked to close, the text gains the finished-before-stop line, because the work
    // completed anyway.
    app_.resultDialog->ShowResult(std::string(LastPathComponent(input)),
                                  work_.Closing() ? text + "\n" + kFinishedBeforeStop : text);
    CloseIfAsked();
}

std::string TForm1::Told(Outcome outcome, const std::string& input, const std::string& output, Unopened unopened) const
{
    std::string text = StatusWithReason(app_.job);
    // A file-not-found outcome adds the reason only when one other than Missing was found.
    if (outcome == Outcome::FileNotFound && unopened != Unopened::Missing) {
        text += "\n" + AsSentence(ExplainUnopened(unopened));
    }
    // A file written into another folder than its input's says where.
    const std::string_view folder = SplitPath(output).folder;
    // For example, input /card/DCIM/A.X3F written as /home/out/A.X3F adds "\nin /home/out". This
    // happens only for Created or OutputExists.
    if ((outcome == Outcome::Created || outcome == Outcome::OutputExists) && folder != SplitPath(input).folder) {
        text += "\nin " + std::string(folder);
    }
    return text;
}

void TForm1::RestoreFileClick()
{
    // The caption and the enabled state are reset here because StopButtonClick leaves the button
    // disabled and reading "Stopping".
    stopButton->SetMarkedCaption("&Stop");
    stopButton->SetEnabled(true);
    stopButton->SetVisible(true);
    const std::optional<std::string> text = RunRestore();
    stopButton->SetVisible(false);
    if (text) {
        ShowResult(app_.job.InputPath, *text);
    }
    // Also runs when no text is shown: work stopped for a close returns nothing, and the close
    // happens here.
    CloseIfAsked();
}

std::optional<std::string> TForm1::RunRestore()
{
    openDialog->SetTitle("Choose a damaged X3F file to restore");
    if (!openDialog->Execute()) {
        return std::nullopt;
    }
    app_.job.InputPath = openDialog->FileName();
    RestoreResult result;
    // Missing stays the value unless the restore reports file-not-found, so by default no reason
    // is added.
    Unopened unopened = Unopened::Missing;
    const WritingResult written =
        RunWritingCommand(Runner(), *outputFolderDialog, RestoredPathFor(app_.job.InputPath),
                          [this, &result, &unopened](FileSystem& fs, const std::string& outputPath, Existing existing) {
                              WindowHooks hooks(app_);
                              app_.job.OutputPath = outputPath;
                              // The camera information comes from the store at app_.camfFile.
                              result = RestoreX3F(app_.job, GoodPhotoStore(app_.camfFile), hooks, fs, existing);
                              if (result.outcome == Outcome::FileNotFound) {
                                  unopened = WhyUnopened(fs, app_.job.InputPath);
                              }
                              // A restore that reports no outcome is passed on as CamfNotFound.
                              return Written{result.outcome.value_or(Outcome::CamfNotFound), result.outputPath};
                          });
    // The job keeps the path actually used, which may be in a folder chosen after the first one
    // took no file.
    app_.job.OutputPath = written.outputPath;
    switch (written.end) {
    case WritingEnd::Stopped:
        HideProgressPanel();
        // Nothing is shown when stopping for a close: the caller's CloseIfAsked closes the window.
        if (work_.Closing()) {
            return std::nullopt;
        }
        return StoppedText(written.outputPath);
    case WritingEnd::Declined:
        return std::nullopt;
    case WritingEnd::NoFolder:
        // The status is set here so that Told reads the write error and its reason from the job.
        SetStatus(app_.job, Outcome::WriteError, written.why);
        break;
    case WritingEnd::Ran:
        // The failure dialog has said it.
        if (result.NeedsCameraInfo()) {
            return std::nullopt;
        }
        break;
    }
    // Only NoFolder and Ran reach this line.
    const Outcome outcome = written.end == WritingEnd::NoFolder ? Outcome::WriteError : *result.outcome;
    std::string text = Told(outcome, app_.job.InputPath, app_.job.OutputPath, unopened);
    // The warning follows only a created file whose camera information came from an unknown
    // camera.
    if (result.Created() && result.cameraUnknown) {
        text += "\nCamera info of an unknown camera was used: it may not be the " + result.model + "'s.";
    }
    return text;
}

void TForm1::ExtractFileClick()
{
    openDialog->SetTitle("Choose an X3F file to extract its JPEG preview from");
    if (!openDialog->Execute()) {
        return;
    }
    app_.job.InputPath = openDialog->FileName();
    // Stays WriteError unless the extraction runs and sets it.
    Outcome outcome = Outcome::WriteError;
    Unopened unopened = Unopened::Missing;
    const WritingResult written =
        RunWritingCommand(Runner(), *outputFolderDialog, JpegPathFor(app_.job.InputPath),
                          [&](FileSystem& fs, const std::string& outputPath, Existing existing) {
                              WindowHooks hooks(app_);
                              app_.job.OutputPath = outputPath;
                              outcome = ExtractJpeg(app_.job, hooks, fs, existing);
                              if (outcome == Outcome::FileNotFound) {
                                  unopened = WhyUnopened(fs, app_.job.InputPath);
                              }
                              return Written{outcome, app_.job.OutputPath};
                          });
    app_.job.OutputPath = written.outputPath;
    switch (written.end) {
    case WritingEnd::Stopped:
        // A stopped extraction shows no result, and closes the window if that was asked.
        CloseIfAsked();
        return;
    case WritingEnd::Declined:
        return;
    case WritingEnd::NoFolder:
        SetStatus(app_.job, Outcome::WriteError, written.why);
        // The outcome is overridden so that Told reports the write error rather than the default.
        outcome = Outcome::WriteError;
        break;
    case WritingEnd::Ran:
        break;
    }
    ShowResult(app_.job.InputPath, Told(outcome, app_.job.InputPath, app_.job.OutputPath, unopened));
}

void TForm1::RescueItemClick()
{
    // Cleared before the first showing; later showings in the loop carry the refusal message
    // instead.
    app_.rescueWindow->SetMessage("");
    // Repeats until the user cancels, or a run is not refused and its summary is shown.
    while (app_.rescueWindow->ShowModal() == ModalResult::OK) {
        const std::string card = app_.rescueWindow->CardPath();
        const std::string folder(TrimTrailingSeparators(app_.rescueWindow->OutFolder()));
        const std::string like = app_.rescueWindow->LikeFile();
        // Each rescue report updates the progress caption and the bar together.
        WindowRescue listener([this](const std::string& text, int percent) {
            SetProgressCaption(text);
            SetProgress(percent);
        });
        RescueRun run;
        std::optional<DiskServiceCard> service;
        SetProgressCaption("Opening " + card);
        SetProgress(0);
        stopButton->SetMarkedCaption("&Stop");
        stopButton->SetEnabled(true);
        stopButton->SetVisible(true);
        ShowProgressPanel();
        // Set for the length of the run so that Stop and a close can reach the listener, and
        // cleared before the listener goes out of scope.
        rescue_ = &listener;
        // Built here and captured by reference; it lives until the loop turn ends, which is after
        // RunOperation returns.
        const DiskServiceOpener diskService = DesktopDiskService(app_.system);
        RunOperation([&](FileSystem& fs) {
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
            // Kept so the refusal text can report what the disk service answered.
            service = std::move(access.ServiceAnswer());
        });
        rescue_ = nullptr;
        stopButton->SetVisible(false);
        // Stopped to close the window: what it finished is kept.
        if (work_.Closing()) {
            CloseIfAsked();
            return;
        }
        HideProgressPanel();
        // A refused run puts its message on the rescue window, and the loop shows the window again
        // with the same choices.
        if (run.refused) {
            std::string message = RefusalText(*run.refused, run.why, card, folder, service);
            // A nonzero likeVersion adds text about the good photo's header, in brackets.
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
    // The button stays disabled and reads "Stopping" until the next restore or rescue resets it.
    stopButton->SetEnabled(false);
    stopButton->SetCaption("Stopping");
    if (rescue_ != nullptr) {
        // During a rescue, the stop also reaches the listener; other work is only stopped through
        // the runner.
        work_.Stop([this] { rescue_->Stop(); });
    } else {
        work_.Stop();
    }
}

void TForm1::ExtractDirectoryClick()
{
    app_.batchWindow->ShowModal();
    // After the batch window closes, the result dialog shows its current text again, titled
    // "Extract Jpegs".
    app_.resultDialog->ShowResult("Extract Jpegs", app_.resultDialog->resultText->Caption());
}

void TForm1::OpenGiven(const std::vector<std::string>& paths)
{
    // Without a path, or while work runs, the drop or open is ignored.
    if (paths.empty() || Busy()) {
        return;
    }
    // One look at the disk, at a path the file manager has just shown; the
    // folder itself is read as the batch window reads every folder.
    // A name from a terminal is relative to where the program started.
    const std::string path = WholePath(paths.front());
    const std::shared_ptr<FileSystem> fs = DiskInUse(app_.system);
    // A path the disk in use gives no key for is ignored.
    if (!fs->KeyOf(path)) {
        return;
    }
    // A file opens its folder with the file named; any other path is taken as the folder itself.
    if (fs->FileExists(path)) {
        const PathParts parts = SplitPath(path);
        app_.batchWindow->ShowOn(std::string(parts.folder), std::string(parts.name));
    } else {
        app_.batchWindow->ShowOn(path, "");
    }
    // The batch window, prepared just above, is then shown modally.
    ExtractDirectoryClick();
}

void TForm1::AcquireCAMFClick()
{
    openDialog->SetTitle("Choose a good X3F file to save its camera information");
    if (!openDialog->Execute()) {
        return;
    }
    app_.job.InputPath = openDialog->FileName();
    // The acquired camera information is written to the program's camera-info file.
    app_.job.OutputPath = app_.camfFile;
    AcquireResult result;
    Unopened unopened = Unopened::Missing;
    const bool finished = RunOperation([this, &result, &unopened](FileSystem& fs) {
        // Room for the store is made on the worker, before the camera information is read.
        GoodPhotoStore(app_.job.OutputPath).MakePlace(fs);
        result = AcquireCamf(app_.job, fs, true);
        if (result.outcome == Outcome::FileNotFound) {
            unopened = WhyUnopened(fs, app_.job.InputPath);
        }
    });
    // A stopped run shows nothing unless the camera information was extracted before the stop.
    if (!finished && result.outcome != Outcome::CameraInfoExtracted) {
        CloseIfAsked();
        return;
    }
    std::string text = StatusWithReason(app_.job);
    if (result.outcome == Outcome::FileNotFound && unopened != Unopened::Missing) {
        text += "\n" + AsSentence(ExplainUnopened(unopened));
    }
    if (result.outcome == Outcome::CameraInfoExtracted) {
        // Which camera's it is, on a line of its own, and what it replaced.
        std::string camera = AcquiredCamera(result);
        // Only the first character is upper-cased, so "a…" becomes "A…".
        camera[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(camera[0])));
        text += "\n" + camera;
        // The bracketed line appears only when something was replaced.
        if (const std::string replaced = ReplacedCamera(result); !replaced.empty()) {
            text += "\n(" + replaced + ")";
        }
    } else if (result.mismatch) {
        // Without an extraction, a mismatch explains why this file's camera information does not
        // fit it.
        text += "\nIts Camera info does not fit it: " + CamfMismatchText(*result.mismatch) + ".";
    }
    ShowResult(app_.job.InputPath, text);
}

void TForm1::FileExitClick() { Close(); }

void TForm1::DocumentationItemClick() { OpenAddress(kDocumentationAddress); }

void TForm1::AboutItemClick() { app_.aboutBox->ShowModal(); }

void TForm1::ShowProgressPanel()
{
    startText->SetVisible(false);
    progressPanel->SetVisible(true);
}

void TForm1::HideProgressPanel()
{
    progressPanel->SetVisible(false);
    startText->SetVisible(true);
}

void TForm1::SetProgressCaption(const std::string& text) { progressText->SetCaption(text); }

void TForm1::SetProgress(int percent) { progressBar->SetPosition(percent); }

namespace {

// Runs on the GUI thread: at once when called there, else queued.
void OnGui(std::function<void()> call, const void* mergeKey = nullptr)
{
    // Calls already queued run first, so a direct call does not overtake earlier ones from the
    // same worker.
    if (OnGuiThread()) {
        RunQueuedCalls();
        call();
    } else {
        // Calls with the same mergeKey are merged, and the last one is kept.
        PostToGui(std::move(call), mergeKey);
    }
}

// Only its address is used, as the merge key for progress positions.
const int kProgressKey = 0;

} // namespace

// An operation that showed the panel and ended without another hook still
// leaves it shown.
WindowHooks::~WindowHooks()
{
    if (panelPending_) {
        // Captures the AppState, not this, because the hooks object is gone by the time the queued
        // call runs.
        OnGui([&app = app_] { app.mainWindow->ShowProgressPanel(); });
    }
}

// Two queued calls may run in two turns of the event loop, with a repaint
// between them: the showing and what fills the panel go as one call.
void WindowHooks::WithPanel(std::function<void()> call, const void* mergeKey)
{
    // The exchange clears the pending flag, so the panel is shown once, and only after the call
    // has filled it.
    if (std::exchange(panelPending_, false)) {
        OnGui([&app = app_, call = std::move(call)] {
            call();
            app.mainWindow->ShowProgressPanel();
        });
    } else {
        // With no showing pending, the call goes alone and may merge with others that share its
        // key.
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
    // The caption text is made on the worker, and the queued call only sets it.
    WithPanel([&app = app_, text = PhaseCaption(phase)] { app.mainWindow->SetProgressCaption(text); });
}

void WindowHooks::SetProgress(int percent)
{
    // Progress calls share one key, so a backlog collapses to the latest position.
    WithPanel([&app = app_, percent] { app.mainWindow->SetProgress(percent); }, &kProgressKey);
}

void WindowHooks::SetResultText(const JobRecord& job)
{
    // The status is read from the job when the hook is called, not when the queued call runs.
    WithPanel([&app = app_, text = StatusWithReason(job)] { app.resultDialog->SetResultText(text); });
}

std::string PhaseCaption(Phase phase)
{
    // Scanning, and any value not listed, fall through to the scanning caption.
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
    // An empty call sends a pending panel showing ahead of the dialog.
    WithPanel([] {});
    // problem is captured by reference; it stays valid because this call waits until the dialog is
    // closed.
    CallOnGui([this, &problem] { app_.failureDialog->ShowFailureDialog(problem); });
}
