// The batch window's three file controls. A drive is a mounted volume that
// holds files: the root file system, cards and disks under /media,
// /run/media or /mnt, and the like. Each drive remembers the folder last
// visited on it, for the whole run, without ever changing the process's
// working directory.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QComboBox>
#include <QListWidget>

namespace tamberlin::ui {

struct Drive {
    QString root;  // where it is mounted
    QString label; // what the drive list shows
};

// The mounted volumes that hold files, the root file system first.
std::vector<Drive> MountedDrives();
// The drive a path lies on: the one with the longest matching root.
QString DriveOf(const QString& path);
// The folder last visited on a drive; its root before any visit, and the
// working folder the program started in for that folder's drive.
QString CurrentFolderOf(const QString& drive);

// Names and texts as the file system holds them (bytes) and as the windows
// show them. Files keep their exact names, whatever their encoding.
QString ShownText(const std::string& bytes);
std::string FileSystemName(const QString& shown);

using Handler = std::function<void()>;

class DriveComboBox : public QComboBox {
public:
    DriveComboBox(QWidget* parent, const QString& name);
    QString Drive() const;
    // Selects a drive; raises change when it is another one.
    void SetDrive(const QString& root);

    Handler OnChange; // the selected drive changed
    Handler OnClick;  // the user picked a drive, the same one too

protected:
    void showPopup() override; // cards come and go: list the drives anew

private:
    void Fill();
};

class DirectoryListBox : public QListWidget {
public:
    DirectoryListBox(QWidget* parent, const QString& name);

    QString Drive() const { return DriveOf(directory_); }
    // Moves to the drive's current folder.
    void SetDrive(const QString& root);
    // The folder shown: absolute, without a trailing separator but at the root.
    QString Directory() const { return directory_; }
    // Shows another folder and raises change; the same folder changes nothing.
    void SetDirectory(const QString& folder);

    void SetItemHeight(int pixels)
    {
        itemHeight_ = pixels;
        Fill();
    }

    Handler OnChange;

private:
    void Fill();
    QString directory_;
    int itemHeight_ = 16;
};

class FileListBox : public QListWidget {
public:
    FileListBox(QWidget* parent, const QString& name);

    QString Drive() const { return DriveOf(directory_); }
    void SetDrive(const QString& root);
    QString Directory() const { return directory_; }
    // Lists another folder's files, with nothing selected, and raises change.
    void SetDirectory(const QString& folder);

    int Count() const { return count(); }
    // A listed name as the file system holds it, byte for byte.
    std::string Name(int index) const;
    // The selected file's full path; empty when none is selected.
    std::string FileName() const;

    void SetItemHeight(int pixels) { itemHeight_ = pixels; }

    Handler OnChange; // after every listing, and every change of the selection
    Handler OnDblClick;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ReadFileNames();
    QString directory_;
    bool read_ = false;
    int itemHeight_ = 13;
};

} // namespace tamberlin::ui
