/*
 * Builds the forms the Win32 backend tests inspect. DemoMain fills a main form with menus, an open
 * dialog and a hidden progress panel. DemoBatch chains its drive, directory and file controls and
 * logs each handler it runs into events. ListX3F supplies the file list's names. DemoForms creates
 * the main form first, then the batch form and both result dialogs owned by it.
 */
#include "DemoForms.h"

#include <algorithm>
#include <system_error>

#include "ui/toolkit/PathNames.h"

using namespace tamberlin::ui;

namespace tamberlin::test {

DemoMain::DemoMain() : MainForm("Form1", "Tamberlin", {543, 311}, Font{11, false})
{
    FileMenu = Menu().Add("FileMenu", "&File");
    RestoreFile = FileMenu->Add("RestoreFile", "&Restore");
    FileMenu->Add("ExtractFile", "&Extract Jpeg");
    FileMenu->AddSeparator("Sep")->SetEnabled(false);
    FileExit = FileMenu->Add("FileExit", "E&xit", [this] { Close(); });
    // Add on the returned menu gives the new child, so ExtractDirectory holds the item inside
    // Directory, not the menu itself.
    ExtractDirectory = Menu().Add("DirectoryMenu", "&Directory")->Add("ExtractDirectory", "&Extract Jpegs");
    Menu().Add("AcquireMenu", "&Acquire")->Add("AcquireCAMF", "&Camera info");
    OpenDialog1 = new OpenDialog(*this, "OpenDialog1", "Raw files", "*.X3F", "X3F");

    BarPanel = new Panel(Client(), "BarPanel");
    BarPanel->SetBounds({56, 32, 417, 201});
    BarPanel->SetVisible(false);
    Bar1 = new ProgressBar(*BarPanel, "Bar1");
    Bar1->SetBounds({24, 112, 369, 57});
    BarText = new StaticText(*BarPanel, "BarText", Alignment::Center, Font{13, true});
    BarText->SetBounds({8, 49, 401, 40});
}

DemoBatch::DemoBatch(Window& owner)
    : Form(owner, "ExDirForm", "ExDirForm", {609, 382}, SizeOf::Outer, kSizeableDialogFrame, Font{11, false})
{
    BitBtn1 = new BitBtn(*this, "BitBtn1", BitBtn::Kind::Custom, "Extract File");
    BitBtn1->SetBounds({416, 280, 145, 49});
    FileListBox1 = new FileListBox(*this, "FileListBox1", 13, ListX3F);
    FileListBox1->SetBounds({416, 32, 145, 217});
    DirectoryListBox1 = new DirectoryListBox(*this, "DirectoryListBox1", 16);
    DirectoryListBox1->SetBounds({152, 32, 241, 217});
    DriveComboBox1 = new DriveComboBox(*this, "DriveComboBox1");
    DriveComboBox1->SetBounds({16, 32, 121, 19});
    Button1 = new Button(*this, "Button1", "Extract Directory");
    Button1->SetBounds({152, 280, 241, 49});

    // Each change handler feeds the next control: drive sets the directory list's drive, directory
    // sets the file list's folder, and the chosen file becomes the caption.
    DriveComboBox1->OnChange = [this] {
        events.push_back("drive");
        DirectoryListBox1->SetDrive(DriveComboBox1->Drive());
    };
    DirectoryListBox1->OnChange = [this] {
        events.push_back("directory");
        FileListBox1->SetDirectory(DirectoryListBox1->Directory());
    };
    FileListBox1->OnChange = [this] {
        events.push_back("file");
        SetCaption(FileListBox1->FileName());
    };
    FileListBox1->OnDblClick = [this] { events.push_back("open " + FileListBox1->FileName()); };
    BitBtn1->OnClick = [this] { events.push_back("extract file"); };
    Button1->OnClick = [this] { events.push_back("extract directory"); };
}

// The drive list is refreshed on every show, but only the first show points the directory list at
// the current drive, so later shows keep the folder reached since.
void DemoBatch::FormShow()
{
    DriveComboBox1->Refresh();
    if (!shownBefore_) {
        shownBefore_ = true;
        DirectoryListBox1->SetDrive(DriveComboBox1->Drive());
    }
}

FolderNames ListX3F(const std::string& folder)
{
    namespace fs = std::filesystem;
    FolderNames result;
    std::error_code error;
    // The loop stops at the first error from opening or advancing; names gathered before it are
    // kept, and the set error marks the result incomplete.
    for (fs::directory_iterator it(ToPath(folder), error), end; !error && it != end; it.increment(error)) {
        std::string name = FromPath(it->path().filename());
        // Names of four characters or fewer give an empty extension, so a file named just ".x3f"
        // is skipped; "A.X3F" gives ".X3F", lowered to ".x3f", and is listed.
        std::string extension = name.size() > 4 ? name.substr(name.size() - 4) : std::string();
        // Taking unsigned char keeps tolower defined for bytes above 127.
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (extension == ".x3f") {
            result.names.push_back(name);
        }
    }
    result.complete = !error;
    // Sorting compares bytes, so "Z.x3f" comes before "a.x3f".
    std::sort(result.names.begin(), result.names.end());
    return result;
}

DemoForms::DemoForms()
{
    // The main form comes first because the other three take it as owner.
    main = new DemoMain;
    batch = new DemoBatch(*main);
    success = new TSuccessBox(*main);
    fail = new TFailBox(*main);
    // Pointing SuccessBox and FailBox at these dialogs lets code that uses those names reach them.
    SuccessBox = success;
    FailBox = fail;
}

DemoForms::~DemoForms()
{
    delete main; // and the dialogs it owns
    // Clearing both after the delete leaves no pointer to the freed dialogs.
    SuccessBox = nullptr;
    FailBox = nullptr;
}

} // namespace tamberlin::test
