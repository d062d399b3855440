// The batch extraction window: browse drives, folders and X3F files, see
// the highlighted file's preview beside the lists, and extract the preview
// of the selected file or of every listed file that has no JPEG file yet.
// Closing it leaves the number of JPEG files created in the result dialog,
// a line about the files that failed, if any, and those files by name.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "operations/ExtractListedJpeg.h"
#include "ui/toolkit/Controls.h"
#include "ui/toolkit/FileControls.h"
#include "ui/toolkit/Forms.h"
#include "ui/toolkit/OpenDialog.h"
#include "ui/toolkit/Picture.h"
#include "ui/toolkit/Thumbnails.h"
#include "ui/AppState.h"
#include "ui/StoppableWork.h"

class TExDirForm : public tamberlin::ui::Form {
public:
    TExDirForm(tamberlin::ui::Window& owner, AppState& app);

    tamberlin::ui::BitBtn* extractFileButton;      // "BitBtn1": "Extract File"
    tamberlin::ui::FileListBox* fileList;          // "FileListBox1": mask "*.X3F"
    tamberlin::ui::DirectoryListBox* folderList;   // "DirectoryListBox1"
    tamberlin::ui::DriveComboBox* driveBox;        // "DriveComboBox1"
    tamberlin::ui::Button* extractDirectoryButton; // "Button1": "Extract Directory"
    // Another folder for the JPEG files when the listed folder takes no new
    // file (a card whose lock switch is on).
    tamberlin::ui::FolderDialog* outputFolderDialog;
    // The highlighted file's preview, beside the lists.
    tamberlin::ui::PictureView* previewPane;

    // The next showing opens on folder, with the file name (when given and
    // listed) highlighted, instead of where the lists were.
    void ShowOn(const std::string& folder, const std::string& name);

    void ExtractFileClick();
    void FolderListChange();
    void DriveBoxChange();
    void FileListChange();
    void ExtractDirectoryClick();

    // True while an extraction runs.
    bool Busy() const { return work_.Running(); }

    // The previews read so far, as far as the cache keeps them.
    const tamberlin::ui::Thumbnails& Previews() const { return *previews_; }

    void FormClose() override;
    void FormShow() override;
    bool FormCloseQuery() override;

private:
    // Runs an extraction on a worker thread with the window's controls
    // greyed; false when the user stopped it by closing the window.
    bool RunExtraction(const std::function<void(tamberlin::FileSystem&)>& extraction);
    // Extract File is there only for a file to extract; Extract Directory
    // once the folder has been read.
    void UpdateButtons();
    void CountOutcome(const std::string& path, tamberlin::Outcome outcome, const tamberlin::IoFailure& why = {});
    // Shows the highlighted file's preview, or why there is none.
    void ShowPreview();

    // What the extraction tells this window; called on the worker. The
    // window's caption follows the file taken up; a file kept, or a failure
    // other than a missing preview, shows on the Extract File button at once.
    void Started(const std::string& source);
    void Ended(const tamberlin::BatchRecord& record, tamberlin::Outcome outcome);
    void ShowAtOnce(tamberlin::Outcome outcome, const std::string& jpegPath);
    // The files the list showed when Extract Directory began, in its order;
    // read on the worker. A stop ends the list at the file in hand.
    size_t Count() const;
    std::string Name(size_t index) const;

    AppState& app_;
    bool shownBefore_ = false;
    std::optional<std::string> showOn_; // the folder the next showing opens on
    std::string highlight_;             // the name to highlight once its folder is read
    StoppableWork work_;
    mutable std::atomic<size_t> visiting_ = 0;
    std::string listedFolder_;
    std::vector<std::string> listedNames_;
    // Since the window was last closed.
    int notRead_ = 0;
    int notWritten_ = 0;
    int damaged_ = 0;
    tamberlin::IoFailure readWhy_, writeWhy_;                        // the last ones
    std::vector<std::pair<std::string, tamberlin::Outcome>> failed_; // by name, in their order
    std::unique_ptr<tamberlin::ui::Thumbnails> previews_;
};

// The line under the count that tells of the files that failed since the
// window was last opened, and why they could not be read or written where
// the disk said; empty when none failed.
std::string FailureLine(int notRead, int notWritten, int damaged, const tamberlin::IoFailure& readWhy = {},
                        const tamberlin::IoFailure& writeWhy = {});

// The files that failed, each with its outcome on a line of its own: the
// first ten, then how many more.
std::string FailedFilesText(const std::vector<std::pair<std::string, tamberlin::Outcome>>& failed);

// What the preview pane says while a file's preview is read, and when it
// has none that can be shown.
inline constexpr const char* kPreviewReadingText = "Reading the preview...";
inline constexpr const char* kNoPreviewShownText = "This file's preview cannot be read.";
