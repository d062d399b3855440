#include "ui/Form1.h"

#include <cctype>
#include <utility>

#include "core/CameraInfoLocation.h"
#include "core/Paths.h"
#include "core/Platform.h"
#include "operations/AcquireCamf.h"
#include "operations/ExtractJpeg.h"
#include "operations/OutputPaths.h"
#include "operations/RestoreX3F.h"
#include "ui/ExDirForm.h"
#include "ui/FailBox.h"
#include "ui/RescueForm.h"
#include "ui/RescueSummary.h"
#include "ui/RescueWork.h"
#include "ui/SuccessBox.h"
#include "ui/toolkit/Application.h"
#include "ui/toolkit/Background.h"

using namespace tamberlin;
using namespace tamberlin::ui;

TForm1* Form1 = nullptr;
JobRecord Job;
std::string CamfFile;

TForm1::TForm1() : MainForm("Form1", "Tamberlin", {543, 311}, Font{11, false})
{
    MainMenu1 = &Menu();
    FileMenu = MainMenu1->Add("FileMenu", "&File");
    RestoreFile = FileMenu->Add("RestoreFile", "&Restore", [this] { RestoreFileClick(); });
    ExtractFile = FileMenu->Add("ExtractFile", "&Extract Jpeg", [this] { ExtractFileClick(); });
    RescueItem = FileMenu->Add("RescueItem", "Rescue &Card...", [this] { RescueItemClick(); });
    Sep = FileMenu->AddSeparator("Sep");
    Sep->SetEnabled(false);
    FileExit = FileMenu->Add("FileExit", "E&xit", [this] { FileExitClick(); });
    DirectoryMenu = MainMenu1->Add("DirectoryMenu", "&Directory");
    ExtractDirectory = DirectoryMenu->Add("ExtractDirectory", "&Extract Jpegs", [this] { ExtractDirectoryClick(); });
    AcquireMenu = MainMenu1->Add("AcquireMenu", "&Acquire");
    AcquireCAMF = AcquireMenu->Add("AcquireCAMF", "&Camera info", [this] { AcquireCAMFClick(); });

    OpenDialog1 = new OpenDialog(*this, "OpenDialog1", "Raw files", "*.X3F", "X3F");
    OutputFolderDialog = new FolderDialog(*this, "OutputFolderDialog", "Choose a folder");

    BarPanel = new Panel(Client(), "BarPanel");
    BarPanel->SetBounds({56, 32, 417, 201});
    BarPanel->SetVisible(false);
    Bar1 = new ProgressBar(*BarPanel, "Bar1");
    Bar1->SetBounds({24, 112, 369, 57});
    BarText = new StaticText(*BarPanel, "BarText", Alignment::Center, Font{13, true});
    BarText->SetBounds({8, 49, 401, 40});
    StopButton = new Button(*BarPanel, "StopButton", "Stop");
    StopButton->SetBounds({171, 173, 75, 24});
    StopButton->SetVisible(false);
    StopButton->OnClick = [this] { StopButtonClick(); };
}

bool TForm1::RunOperation(const std::function<void(FileSystem&)>& operation)
{
    if (work_.Run(operation, [this](bool busy) { MainMenu1->SetEnabled(!busy); })) {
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
        SuccessBox->SuccessText->SetCaption(*text);
        SuccessBox->ShowModal();
    }
}

std::optional<std::string> TForm1::RunRestore()
{
    if (!OpenDialog1->Execute()) {
        return std::nullopt;
    }
    Job.InputPath = OpenDialog1->FileName();
    Job.OutputPath = RestoredPathFor(Job.InputPath);
    RestoreResult result;
    const WritingResult written =
        RunWritingCommand(Runner(), *OutputFolderDialog, Job.OutputPath, [&result](FileSystem& fs, Existing existing) {
            WindowHooks hooks;
            result = RestoreX3F(Job, {CamfFile, true}, hooks, fs, existing);
            return result.outcome.value_or(Outcome::CamfNotFound);
        });
    switch (written.end) {
    case WritingEnd::Stopped:
    case WritingEnd::Declined:
        return std::nullopt;
    case WritingEnd::NoFolder:
        SetStatus(Job, Outcome::WriteError, written.why);
        break;
    case WritingEnd::Ran:
        // The failure dialog has said it.
        if (result.NeedsCameraInfo()) {
            return std::nullopt;
        }
        break;
    }
    std::string text = StatusWithReason(Job);
    if (result.Created() && result.cameraUnknown) {
        text += "\nCamera info of an unknown camera was used: it may not be the " + result.model + "'s.";
    }
    return text;
}

void TForm1::ExtractFileClick()
{
    if (!OpenDialog1->Execute()) {
        return;
    }
    Job.InputPath = OpenDialog1->FileName();
    Job.OutputPath = JpegPathFor(Job.InputPath);
    const WritingResult written =
        RunWritingCommand(Runner(), *OutputFolderDialog, Job.OutputPath, [](FileSystem& fs, Existing existing) {
            WindowHooks hooks;
            return ExtractJpeg(Job, hooks, fs, existing);
        });
    switch (written.end) {
    case WritingEnd::Stopped:
    case WritingEnd::Declined:
        return;
    case WritingEnd::NoFolder:
        SetStatus(Job, Outcome::WriteError, written.why);
        SuccessBox->SetResultText(StatusWithReason(Job));
        break;
    case WritingEnd::Ran:
        break;
    }
    SuccessBox->ShowModal();
}

void TForm1::RescueItemClick()
{
    RescueForm->SetMessage("");
    while (RescueForm->ShowModal() == ModalResult::OK) {
        const std::string card = RescueForm->CardPath();
        const std::string folder(TrimTrailingSeparators(RescueForm->OutFolder()));
        WindowRescue listener([](const std::string& text, int percent) {
            Form1->SetProgressCaption(text);
            Form1->SetProgress(percent);
        });
        RescueRun run;
        std::optional<DiskServiceCard> service;
        SetProgressCaption("Opening " + card);
        SetProgress(0);
        StopButton->SetCaption("Stop");
        StopButton->SetEnabled(true);
        StopButton->SetVisible(true);
        ShowProgressPanel();
        rescue_ = &listener;
        const bool finished = RunOperation([&](FileSystem& fs) {
            // Asking the disk service for the card may wait on the user's
            // password: on the worker too.
            CardAccess access(fs, DesktopDiskService());
            RescueSettings settings;
            settings.outFolder = folder;
            settings.camfFile = CamfFile;
            settings.commitInBackground = true;
            run = Rescue(card, settings, listener, access);
            service = std::move(access.ServiceAnswer());
        });
        rescue_ = nullptr;
        StopButton->SetVisible(false);
        if (!finished) {
            return;
        }
        HideProgressPanel();
        if (run.refused) {
            RescueForm->SetMessage(RefusalText(*run.refused, run.why, card, folder, service));
            continue;
        }
        RescueSummary->SetResult(listener.Files(), run.totals, folder);
        RescueSummary->ShowModal();
        return;
    }
}

void TForm1::StopButtonClick()
{
    if (rescue_ != nullptr) {
        rescue_->Stop();
        StopButton->SetEnabled(false);
        StopButton->SetCaption("Stopping");
    }
}

void TForm1::ExtractDirectoryClick()
{
    ExDirForm->ShowModal();
    SuccessBox->ShowModal();
}

void TForm1::AcquireCAMFClick()
{
    if (!OpenDialog1->Execute()) {
        return;
    }
    Job.InputPath = OpenDialog1->FileName();
    Job.OutputPath = CamfFile;
    AcquireResult result;
    if (!RunOperation([&result](FileSystem& fs) {
            MakeCameraInfoFolder(Job.OutputPath, fs);
            result = AcquireCamf(Job, fs, true);
        })) {
        return;
    }
    std::string text = StatusWithReason(Job);
    if (result.outcome == Outcome::CameraInfoExtracted) {
        // Which camera's it is, on a line of its own, and what it replaced.
        std::string camera = AcquiredCamera(result);
        camera[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(camera[0])));
        text += "\n" + camera;
        if (const std::string replaced = ReplacedCamera(result); !replaced.empty()) {
            text += "\n(" + replaced + ")";
        }
    }
    SuccessBox->SuccessText->SetCaption(text);
    SuccessBox->ShowModal();
}

void TForm1::FileExitClick() { Close(); }

void TForm1::ShowProgressPanel() { BarPanel->SetVisible(true); }

void TForm1::HideProgressPanel() { BarPanel->SetVisible(false); }

void TForm1::SetProgressCaption(const std::string& text) { BarText->SetCaption(text); }

void TForm1::SetProgress(int percent) { Bar1->SetPosition(percent); }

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
        OnGui([] { Form1->ShowProgressPanel(); });
    }
}

// Two queued calls may run in two turns of the event loop, with a repaint
// between them: the showing and what fills the panel go as one call.
void WindowHooks::WithPanel(std::function<void()> call, const void* mergeKey)
{
    if (std::exchange(panelPending_, false)) {
        OnGui([call = std::move(call)] {
            call();
            Form1->ShowProgressPanel();
        });
    } else {
        OnGui(std::move(call), mergeKey);
    }
}

void WindowHooks::ShowProgressPanel() { panelPending_ = true; }

void WindowHooks::HideProgressPanel()
{
    panelPending_ = false; // never seen, never shown
    OnGui([] { Form1->HideProgressPanel(); });
}

void WindowHooks::SetProgressCaption(const std::string& text)
{
    WithPanel([text] { Form1->SetProgressCaption(text); });
}

void WindowHooks::SetProgress(int percent)
{
    WithPanel([percent] { Form1->SetProgress(percent); }, &kProgressKey);
}

void WindowHooks::SetResultText(const std::string& text)
{
    WithPanel([text] { SuccessBox->SetResultText(text); });
}

void WindowHooks::ShowFailureDialog(const CameraInfoProblem& problem)
{
    WithPanel([] {});
    CallOnGui([&problem] { FailBox->ShowFailureDialog(problem); });
}
