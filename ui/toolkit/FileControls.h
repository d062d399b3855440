// The batch window's three file controls: drives, the folders of one drive,
// and the X3F files of one folder.
//
// A failing card reader or a network mount that stopped answering must
// never freeze the window. So the drive list comes from the system's table
// of mounts alone, without asking any volume; and folders are read on a
// thread of their own, the list showing "Reading..." and then "Not
// answering" while a read does not come back, and filling in when it does.
// Each drive remembers the folder last visited on it for the whole run; the
// process's working folder never changes.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/toolkit/Background.h"
#include "ui/toolkit/Controls.h"

namespace tamberlin::ui {

struct DriveInfo {
    std::string root;  // where its files start: "/media/card", "E:\"
    std::string label; // what the drive list shows
    bool removable = false;
    friend bool operator==(const DriveInfo&, const DriveInfo&) = default;
};

// The names a folder gave. A folder that failed part-way gives what it
// read before; one that could not be read at all gives nothing.
struct FolderNames {
    std::vector<std::string> names;
    bool complete = true;
};

// Where the file controls get drives and folders from; tests put a slow or
// stalled one in place of the system's.
class FolderSource {
public:
    virtual ~FolderSource() = default;
    // Must return at once: the system's list of drives, never a volume.
    virtual std::vector<DriveInfo> Drives() = 0;
    // The folders in folder, sorted as the user expects; may block, and
    // runs on a thread of its own.
    virtual FolderNames Subfolders(const std::string& folder) = 0;
    // The folder the batch window opens first: the user's Pictures folder
    // where there is one, else the folder the program was started in.
    virtual std::string StartFolder() = 0;
};

FolderSource& SystemFolderSource();
// The source every file control uses from now on; nullptr for the system's.
// A reading keeps the source it began with until it returns, which may be
// never: a shared source lives as long as its last reading, and one given
// by pointer must outlive every reading that may still use it.
void UseFolderSource(std::shared_ptr<FolderSource> source);
void UseFolderSource(FolderSource* source);
void UseFolderSource(std::nullptr_t);

// How long a folder may take before the list says it is still reading, and
// before it says the folder is not answering.
inline constexpr int kReadingNoticeMs = 300;
inline constexpr int kNotAnsweringMs = 2000;
inline constexpr const char* kReadingText = "Reading...";
inline constexpr const char* kNotAnsweringText = "Not answering";
inline constexpr const char* kUnreadableText = "Cannot be read";

// The drive a path lies on: the listed drive with the longest root that
// holds it; the first drive when none does.
std::string DriveOf(const std::vector<DriveInfo>& drives, const std::string& path);

class DriveComboBox : public Control {
public:
    DriveComboBox(Container& parent, std::string name);

    // Reads the list of drives again; the selected drive stays selected.
    void Refresh();
    const std::vector<DriveInfo>& Drives() const { return drives_; }

    // The root of the selected drive.
    std::string Drive() const;
    // Selects a drive; raises change when it is another one.
    void SetDrive(const std::string& root);
    // As the user picking the drive at index: click, and change when it is
    // another one.
    void Choose(int index);

    Handler OnChange; // the selected drive changed
    Handler OnClick;  // the user picked a drive, the same one too

private:
    void NativePopupOpening() override;
    void NativeChoose(int index) override;
    void Fill();
    std::vector<DriveInfo> drives_;
    int selected_ = -1;
};

// One line of a folder or file list: a name, or a note about the reading.
struct ListLine {
    enum class Kind { OpenFolder, Folder, File, Notice };
    std::string text;
    Kind kind = Kind::File;
    int indent = 0; // steps from the drive's root, drawn, not part of the text
};

class DirectoryListBox : public Control {
public:
    DirectoryListBox(Container& parent, std::string name, int itemHeight);

    std::string Drive() const;
    // Moves to the drive's current folder.
    void SetDrive(const std::string& root);
    // The folder shown: absolute, without a trailing separator but at a root.
    const std::string& Directory() const { return directory_; }
    // Shows a folder, reads its subfolders again and raises change, also
    // when it is the folder already shown.
    void SetDirectory(const std::string& folder);
    // Reads the subfolders of the folder shown again, without a change.
    void Refresh() { Read(); }

    const std::vector<ListLine>& Lines() const { return lines_; }
    int ItemHeight() const { return itemHeight_; }
    // True while the subfolders are being read.
    bool Reading() const { return reading_; }
    // As the user opening the line at index (double-click or Enter).
    void Open(int index);

    Handler OnChange;

private:
    void NativeActivate(int index) override;
    void ShowLines();
    void Read();
    void Arrived(FolderNames names);
    std::string directory_;
    std::vector<ListLine> lines_;
    std::vector<std::string> paths_; // what each line opens
    int itemHeight_;
    bool reading_ = false;
    std::vector<std::string> steps_;   // the folders from the drive's root down to this one
    std::vector<std::string> folders_; // the folders in it
    int notice_ = 0;                   // which note about the reading shows, if any
    std::shared_ptr<int> generation_;  // a read answered after the next started is dropped
    Timer readingNotice_;
    Timer silentNotice_;
};

class FileListBox : public Control {
public:
    // The names a folder lists; runs on a thread of its own and may block.
    using Lister = std::function<FolderNames(const std::string& folder)>;
    // Called on the GUI thread as a reading starts, and gives the reading
    // to run on a thread of its own: one that holds what it reads through,
    // since it may come back long after the list is gone.
    using Reader = std::function<std::function<FolderNames()>(const std::string& folder)>;

    FileListBox(Container& parent, std::string name, int itemHeight, Lister lister);
    FileListBox(Container& parent, std::string name, int itemHeight, Reader reader);

    std::string Drive() const;
    void SetDrive(const std::string& root);
    const std::string& Directory() const { return directory_; }
    // Lists a folder's files anew, with nothing selected; raises change at
    // once and again when the reading is done.
    void SetDirectory(const std::string& folder);
    // Reads the same folder again, keeping the selected name selected when
    // it is still there; raises change only when the selection is lost.
    void Refresh();

    // True while the folder is being read: after SetDirectory the list is
    // empty then, after Refresh it holds the names read before.
    bool Reading() const { return reading_; }
    int Count() const { return static_cast<int>(names_.size()); }
    // A listed name as the file system holds it, byte for byte.
    const std::string& Name(int index) const { return names_.at(static_cast<size_t>(index)); }
    // The selected file's full path; empty when none is selected.
    std::string FileName() const;
    int ItemIndex() const { return selected_; }
    const std::vector<ListLine>& Lines() const { return lines_; }
    int ItemHeight() const { return itemHeight_; }

    // As the user selecting a name (-1: none); raises change.
    void Select(int index);
    // As the user double-clicking a name: selects it, then raises the
    // double-click.
    void DoubleClick(int index);

    Handler OnChange; // after every listing, and every change of the selection
    Handler OnDblClick;
    // After each reading has come in.
    Handler OnRead;

private:
    void NativeSelect(int index) override;
    void NativeActivate(int index) override;
    void Read(bool keepSelection);
    void Arrived(FolderNames names, bool keepSelection, const std::string& selectedBefore);
    void ShowLines();
    void Changed();
    std::string directory_;
    std::vector<std::string> names_;
    std::vector<ListLine> lines_;
    int selected_ = -1;
    int itemHeight_;
    bool reading_ = false;
    int notice_ = 0;
    Reader reader_;
    std::shared_ptr<int> generation_;
    Timer readingNotice_;
    Timer silentNotice_;
};

} // namespace tamberlin::ui
