// The main window: a menu, and the progress panel that a restore drives.
// Each command runs to its end inside its menu handler.
#pragma once

#include <string>

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "core/JobRecord.h"
#include "core/OperationHooks.h"
#include "ui/toolkit/Controls.h"
#include "ui/toolkit/Form.h"
#include "ui/toolkit/OpenDialog.h"

class TForm1 : public tamberlin::ui::MainForm {
public:
    TForm1();

    QMenuBar* MainMenu1;
    QMenu* FileMenu;
    QAction* RestoreFile;
    QAction* ExtractFile;
    QMenu* DirectoryMenu;
    QAction* ExtractDirectory;
    QMenu* AcquireMenu;
    QAction* AcquireCAMF;
    tamberlin::ui::OpenDialog* OpenDialog1;
    QAction* Sep;
    QAction* FileExit;
    tamberlin::ui::Panel* BarPanel;
    tamberlin::ui::ProgressBar* Bar1;
    tamberlin::ui::StaticText* BarText;

    void RestoreFileClick();
    void ExtractFileClick();
    void ExtractDirectoryClick();
    void AcquireCAMFClick();
    void FileExitClick();

    // The progress hooks. The operations run without the event loop, so each
    // repaints what it changes at once.
    void ShowProgressPanel();
    void HideProgressPanel();
    void SetProgressCaption(const QString& text);
    void SetProgress(int percent);

private:
    // The chosen file's name as the file system holds it.
    std::string ChosenFile() const;
};

extern TForm1* Form1;

// The record the commands fill and the operations answer in.
extern tamberlin::JobRecord Job;
// The camera-info file: fixed at start-up, before any window exists.
extern std::string CamfFile;
// Set when a restore shows no result dialog (a cancel, or no camera info).
extern bool SkipResult;

// What the operations reach of the windows: the main window's progress
// panel, the result dialog's text and the failure dialog.
class WindowHooks final : public tamberlin::OperationHooks {
public:
    void ShowProgressPanel() override;
    void HideProgressPanel() override;
    void SetProgressCaption(const std::string& text) override;
    void SetProgress(int percent) override;
    void SetResultText(const std::string& text) override;
    void ShowFailureDialog() override;
};
