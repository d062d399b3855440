// The main window: a menu, and the progress panel that a restore drives.
// Each command runs inside its menu handler, in the handler's order of
// steps; the operation itself runs on a worker thread meanwhile, so that
// the window repaints and answers while a card is read.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/files/FileSystem.h"
#include "core/files/FolderListing.h"
#include "core/job/JobRecord.h"
#include "core/job/OperationHooks.h"
#include "ui/toolkit/Controls.h"
#include "ui/toolkit/Forms.h"
#include "ui/toolkit/OpenDialog.h"
#include "ui/StoppableWork.h"
#include "ui/WritingCommand.h"
#include "ui/AppState.h"

class WindowRescue;

// Each control is named by what it is; where its name in the window's layout
// (the name the toolkit and the window tests know it by) differs, that name
// follows in a comment.
class TForm1 : public tamberlin::ui::MainForm {
public:
    explicit TForm1(AppState& app);

    tamberlin::ui::MainMenu* menu;             // named "MainMenu1" in the window's layout
    tamberlin::ui::MenuItem* fileMenu;         // "File"
    tamberlin::ui::MenuItem* restoreItem;      // "Restore"
    tamberlin::ui::MenuItem* extractJpegItem;  // "Extract Jpeg"
    tamberlin::ui::MenuItem* rescueCardItem;   // "Rescue Card..."
    tamberlin::ui::MenuItem* directoryMenu;    // "Directory"
    tamberlin::ui::MenuItem* extractJpegsItem; // "Extract Jpegs"
    tamberlin::ui::MenuItem* acquireMenu;      // "Acquire"
    tamberlin::ui::MenuItem* cameraInfoItem;   // "Camera info"
    tamberlin::ui::MenuItem* helpMenu;
    tamberlin::ui::MenuItem* documentationItem; // opens the documentation's address
    tamberlin::ui::MenuItem* aboutItem;
    tamberlin::ui::OpenDialog* openDialog;     // "OpenDialog1": "Raw files|*.X3F"
    // Another folder for an output whose own folder takes no new file.
    tamberlin::ui::FolderDialog* outputFolderDialog;
    tamberlin::ui::MenuItem* separator; // "Sep"
    tamberlin::ui::MenuItem* exitItem;  // "Exit"
    // Where to start, in the window while nothing runs.
    tamberlin::ui::StaticText* startText;
    tamberlin::ui::Panel* progressPanel;
    tamberlin::ui::ProgressBar* progressBar; // "Bar1"
    tamberlin::ui::StaticText* progressText;
    tamberlin::ui::Button* stopButton; // "Stop": shown while a file is restored or a card rescued

    void RestoreFileClick();
    void ExtractFileClick();
    void RescueItemClick();
    void StopButtonClick();
    void ExtractDirectoryClick();
    void AcquireCAMFClick();
    void FileExitClick();
    void DocumentationItemClick();
    void AboutItemClick();

    // Paths the program was opened with (a file manager's "Open with") or
    // that were dropped on the window: an X3F file shows the batch window
    // on its folder with the file highlighted and its preview shown; a
    // folder, the batch window on it. The first path counts; nothing
    // happens while an operation runs.
    void OpenGiven(const std::vector<std::string>& paths);

    // The progress hooks, on the GUI thread.
    void ShowProgressPanel();
    void HideProgressPanel();
    void SetProgressCaption(const std::string& text);
    void SetProgress(int percent);

    // True while an operation runs.
    bool Busy() const { return work_.Running(); }

    bool FormCloseQuery() override;

private:
    // Runs an operation on a worker thread with the menu greyed, and returns
    // when it has ended; false when the user stopped it.
    bool RunOperation(const std::function<void(tamberlin::FileSystem&)>& operation);
    // RunOperation, for RunWritingCommand.
    WorkRunner Runner();
    // The restore command up to its result: the result dialog's text, or
    // nothing when no result is shown (a cancel, a file the user kept, work
    // stopped to close the window, or no camera information: the failure
    // dialog told).
    std::optional<std::string> RunRestore();
    // What a command that wrote, or tried to write, a file says: the
    // outcome, why a file that is there did not open, where the file went
    // when not beside its input, and that the work had finished when the
    // user stopped it to close the window.
    std::string Told(tamberlin::Outcome outcome, const std::string& input, const std::string& output,
                     tamberlin::Unopened unopened) const;
    // Shows a command's result, titled with its input's name; then closes
    // the window when the user had asked for that while the work ran.
    void ShowResult(const std::string& input, const std::string& text);
    // Closes the window when the user asked for it while the work ran.
    void CloseIfAsked();

    AppState& app_;
    StoppableWork work_;
    WindowRescue* rescue_ = nullptr; // while a card is rescued
};

// What the operations reach of the windows: the main window's progress
// panel, the result dialog's text and the failure dialog. Called on the
// worker, each reaches its window as a queued call, in order; the bar's
// positions are merged to what the screen can show, the last one kept.
//
// The panel is shown in the same call as what the next hook puts on it (in
// practice its caption), so that no frame shows it empty or with the last
// run's caption.
class WindowHooks final : public tamberlin::OperationHooks {
public:
    explicit WindowHooks(AppState& app) : app_(app) {}
    WindowHooks(const WindowHooks&) = delete;
    WindowHooks& operator=(const WindowHooks&) = delete;
    ~WindowHooks() override;

    void ShowProgressPanel() override;
    void HideProgressPanel() override;
    void SetProgressCaption(tamberlin::Phase phase) override;
    void SetProgress(int percent) override;
    void SetResultText(const tamberlin::JobRecord& job) override;
    // Waits on the worker until the user has closed the dialog.
    void ShowFailureDialog(const tamberlin::CameraInfoProblem& problem) override;

private:
    // Queues call; the panel's showing, when it waits, goes in the same
    // call, after it.
    void WithPanel(std::function<void()> call, const void* mergeKey = nullptr);
    AppState& app_;
    bool panelPending_ = false;
};

// The progress panel's caption while a restore is in phase.
std::string PhaseCaption(tamberlin::Phase phase);
