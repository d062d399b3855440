// Forms with every kind of control the toolkit has, built as the program's
// windows build theirs: a main window with its menu and progress panel, a
// batch window with the three file controls, and the program's own two
// result dialogs. For the Win32 backend's own tests, which look at the
// controls through Windows itself, apart from what the program's windows
// do with them.
#pragma once

#include <string>
#include <vector>

#include "ui/FailBox.h"
#include "ui/SuccessBox.h"
#include "ui/toolkit/Controls.h"
#include "ui/toolkit/FileControls.h"
#include "ui/toolkit/Forms.h"
#include "ui/toolkit/OpenDialog.h"

namespace tamberlin::test {

class DemoMain : public ui::MainForm {
public:
    DemoMain();
    ui::MenuItem* FileMenu;
    ui::MenuItem* RestoreFile;
    ui::MenuItem* FileExit;
    ui::MenuItem* ExtractDirectory;
    ui::OpenDialog* OpenDialog1;
    ui::Panel* BarPanel;
    ui::ProgressBar* Bar1;
    ui::StaticText* BarText;
};

class DemoBatch : public ui::Form {
public:
    explicit DemoBatch(ui::Window& owner);
    ui::BitBtn* BitBtn1;
    ui::FileListBox* FileListBox1;
    ui::DirectoryListBox* DirectoryListBox1;
    ui::DriveComboBox* DriveComboBox1;
    ui::Button* Button1;
    void FormShow() override;
    // Each handler, in the order it ran.
    std::vector<std::string> events;

private:
    bool shownBefore_ = false;
};

// The X3F files of a folder, in any case, sorted.
ui::FolderNames ListX3F(const std::string& folder);

// Drives as given, the system's folders, and a start folder.
class DemoFolders : public ui::FolderSource {
public:
    DemoFolders(std::string start, std::vector<ui::DriveInfo> drives)
        : start_(std::move(start)), drives_(std::move(drives))
    {
    }
    std::vector<ui::DriveInfo> Drives() override { return drives_; }
    ui::FolderNames Subfolders(const std::string& folder) override
    {
        return ui::SystemFolderSource().Subfolders(folder);
    }
    std::string StartFolder() override { return start_; }

private:
    std::string start_;
    std::vector<ui::DriveInfo> drives_;
};

// The four forms, made in the program's order, and deleted with the first.
struct DemoForms {
    DemoForms();
    ~DemoForms();
    DemoForms(const DemoForms&) = delete;
    DemoForms& operator=(const DemoForms&) = delete;
    DemoMain* main;
    DemoBatch* batch;
    TSuccessBox* success;
    TFailBox* fail;
};

} // namespace tamberlin::test
