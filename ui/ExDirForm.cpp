#include "ui/ExDirForm.h"

#include "core/files/FolderListing.h"
#include "core/job/JobRecord.h"
#include "core/Outcome.h"
#include "core/files/Paths.h"
#include "operations/OutputPaths.h"
#include "ui/DiskInUse.h"
#include "ui/SuccessBox.h"
#include "ui/WritingCommand.h"
#include "words/BatchWords.h"
#include "words/IoWords.h"
#include "ui/toolkit/Application.h"
#include "ui/toolkit/Background.h"

using namespace tamberlin;
using namespace tamberlin::ui;

namespace {

// The X3F files of a folder, as the library lists them: X3F in any case,
// names kept byte for byte, what a failing folder gave before it failed.
// Each reading holds the file system it began on: a card that answers
// after the window has gone, or after the file system was swapped, still
// has it.
FileListBox::Reader ListX3FFiles(const AppSystem& system)
{
    return [&system](const std::string& folder) -> std::function<FolderNames()> {
        return [fs = DiskInUse(system), folder] {
            X3FNames listing = ListX3FNames(*fs, folder);
            return FolderNames{std::move(listing.names), !listing.failure.has_value()};
        };
    };
}

const int kCaptionKey = 0;

// The pane stands beside the lists, as high as they are, and fits a
// camera's 3:2 preview; the cache keeps the previews of some dozens of
// files for going back and forth with the arrow keys.
constexpr Rect kPaneBounds{577, 32, 256, 217};
constexpr Size kPreviewFit{kPaneBounds.width - 8, kPaneBounds.height - 8};
constexpr size_t kPreviewBudget = 8u << 20;
constexpr size_t kMostFailedListed = 10;
constexpr const char* kBatchCaption = "Extract Jpegs";
constexpr const char* kExtractFileCaption = "Extract &File";

} // namespace

TExDirForm::TExDirForm(Window& owner, AppState& app)
    : Form(owner, "ExDirForm", kBatchCaption, {609 + kPaneBounds.width + 16, 382}, SizeOf::Outer, kSizeableDialogFrame,
           Font{11, false}),
      app_(app), previews_(std::make_unique<Thumbnails>(kPreviewFit, kPreviewBudget, PreviewReader(app.system)))
{
    extractFileButton = new BitBtn(*this, "BitBtn1", BitBtn::Kind::Custom, kExtractFileCaption);
    extractFileButton->SetBounds({416, 280, 145, 49});
    fileList = new FileListBox(*this, "FileListBox1", 13, ListX3FFiles(app.system));
    fileList->SetBounds({416, 32, 145, 217});
    folderList = new DirectoryListBox(*this, "DirectoryListBox1", 16);
    folderList->SetBounds({152, 32, 241, 217});
    driveBox = new DriveComboBox(*this, "DriveComboBox1");
    driveBox->SetBounds({16, 32, 121, 19});
    extractDirectoryButton = new Button(*this, "Button1", "Extract &Directory");
    extractDirectoryButton->SetBounds({152, 280, 241, 49});
    outputFolderDialog = new FolderDialog(*this, "OutputFolderDialog", "Choose a folder");
    previewPane = new PictureView(*this, "PreviewPane");
    previewPane->SetBounds(kPaneBounds);

    // Larger than designed, the lists and the preview share what the
    // window gains, and the buttons keep below them.
    constexpr double kThird = 1.0 / 3;
    folderList->SetGrowth({0, kThird, 0, 1});
    fileList->SetGrowth({kThird, kThird, 0, 1});
    previewPane->SetGrowth({2 * kThird, kThird, 0, 1});
    extractDirectoryButton->SetGrowth({0, kThird, 1, 0});
    extractFileButton->SetGrowth({kThird, kThird, 1, 0});
    // Tab goes as the window reads, left to right, then the buttons.
    SetTabOrder({driveBox, folderList, fileList, extractDirectoryButton, extractFileButton});

    driveBox->OnChange = [this] { DriveBoxChange(); };
    driveBox->OnClick = [this] { DriveBoxChange(); };
    folderList->OnChange = [this] {
        previews_->Clear();
        FolderListChange();
    };
    fileList->OnChange = [this] { FileListChange(); };
    fileList->OnDblClick = [this] { ExtractFileClick(); };
    fileList->OnRead = [this] {
        if (!highlight_.empty()) {
            const std::string name = std::exchange(highlight_, {});
            for (int index = 0; index < fileList->Count(); ++index) {
                if (fileList->Name(index) == name) {
                    fileList->Select(index);
                }
            }
        }
        // The highlighted file is the one Extract File works on, also after
        // Extract Directory left the last file it visited in the record.
        if (app_.batch.ListSourcePath != fileList->FileName()) {
            FileListChange();
        }
        UpdateButtons();
    };
    extractFileButton->OnClick = [this] { ExtractFileClick(); };
    extractDirectoryButton->OnClick = [this] { ExtractDirectoryClick(); };
    UpdateButtons();
}

void TExDirForm::ShowOn(const std::string& folder, const std::string& name)
{
    showOn_ = folder;
    highlight_ = name;
}

void TExDirForm::FormShow()
{
    driveBox->Refresh();
    if (showOn_) {
        shownBefore_ = true;
        const std::string folder = *std::exchange(showOn_, std::nullopt);
        driveBox->SetDrive(DriveOf(driveBox->Drives(), folder));
        folderList->SetDirectory(folder);
        return;
    }
    if (!shownBefore_) {
        // The first reading: where the folder list starts, the user's
        // Pictures folder where there is one.
        shownBefore_ = true;
        folderList->SetDrive(driveBox->Drive());
        return;
    }
    // Files come and go on a card between two showings: read the folders
    // and files again, keeping the file the user had selected.
    previews_->Clear();
    folderList->Refresh();
    fileList->Refresh();
}

void TExDirForm::DriveBoxChange()
{
    folderList->SetDrive(driveBox->Drive());
    fileList->SetDrive(folderList->Drive());
    fileList->SetDirectory(folderList->Directory());
}

void TExDirForm::FolderListChange() { fileList->SetDirectory(folderList->Directory()); }

void TExDirForm::FileListChange()
{
    extractFileButton->SetMarkedCaption(kExtractFileCaption);
    app_.batch.ListSourcePath = fileList->FileName();
    // The JPEG file replaces the extension of the name itself; nothing
    // selected leaves both paths empty.
    app_.batch.ListJpegPath =
        app_.batch.ListSourcePath.empty() ? std::string() : JpegPathFor(app_.batch.ListSourcePath);
    // The file's path, as the record holds it; the window's name while
    // none is highlighted.
    SetCaption(app_.batch.ListSourcePath.empty() ? kBatchCaption : app_.batch.ListSourcePath);
    UpdateButtons();
    ShowPreview();
}

void TExDirForm::ShowPreview()
{
    const std::string path = fileList->FileName();
    if (path.empty()) {
        previewPane->ShowText("");
        return;
    }
    // Read on a worker; shown if the file is still the highlighted one.
    const Thumbnails::Entry entry = previews_->Get(path, [this, path] {
        if (fileList->FileName() == path) {
            ShowPreview();
        }
    });
    switch (entry.state) {
    case Thumbnails::State::Shown:
        previewPane->ShowPicture(entry.picture);
        break;
    case Thumbnails::State::None:
        previewPane->ShowText(entry.note.empty() ? kNoPreviewShownText : entry.note);
        break;
    case Thumbnails::State::Loading:
        previewPane->ShowText(kPreviewReadingText);
        break;
    }
}

void TExDirForm::ExtractFileClick()
{
    if (app_.batch.ListSourcePath.empty()) {
        return; // nothing selected: the button is greyed
    }
    Outcome outcome = Outcome::ReadError;
    const WritingResult written =
        RunWritingCommand([this](const std::function<void(FileSystem&)>& work) { return RunExtraction(work); },
                          *outputFolderDialog, app_.batch.ListJpegPath,
                          [&](FileSystem& fs, const std::string& jpegPath, Existing existing) {
                              app_.batch.ListJpegPath = jpegPath;
                              outcome = ExtractListedJpeg(app_.batch, fs, existing);
                              ShowAtOnce(outcome, app_.batch.ListJpegPath);
                              return Written{outcome, app_.batch.ListJpegPath};
                          });
    switch (written.end) {
    case WritingEnd::Stopped:
    case WritingEnd::Declined:
        return;
    case WritingEnd::NoFolder:
        outcome = Outcome::WriteError;
        app_.batch.ListWhy = written.why;
        CountOutcome(app_.batch.ListSourcePath, Outcome::WriteError, written.why);
        break;
    case WritingEnd::Ran:
        CountOutcome(app_.batch.ListSourcePath, outcome, app_.batch.ListWhy);
        break;
    }
    extractFileButton->SetCaption(ListedJpegResult(outcome, app_.batch.ListJpegPath));
}

void TExDirForm::ExtractDirectoryClick()
{
    listedFolder_ = folderList->Directory();
    listedNames_.clear();
    for (int index = 0; index < fileList->Count(); ++index) {
        listedNames_.push_back(fileList->Name(index));
    }
    // Where the folder takes no new file (a card whose lock switch is on),
    // the first JPEG file it refuses ends the run: the user is asked for
    // another folder, and the run goes on there from that file; with none
    // chosen, that file says it could not be written, and why, once.
    std::string outFolder;
    size_t first = 0;
    for (;;) {
        visiting_ = first;
        std::optional<BatchRefusal> refusal;
        const bool finished = RunExtraction([&](FileSystem& fs) {
            const BatchEvents events{[this](const std::string& source) { Started(source); },
                                    [this](const BatchRecord& record, Outcome outcome) { Ended(record, outcome); }};
            refusal = ExtractDirectory(app_.batch, events,
                                       {listedFolder_, [this] { return Count(); }, [this](size_t index) { return Name(index); }},
                                       fs, outFolder, first);
        });
        if (!finished) {
            return;
        }
        if (!refusal) {
            break;
        }
        const std::string refusedIn = outFolder.empty() ? listedFolder_ : outFolder;
        outputFolderDialog->SetTitle("Choose a folder for the JPEG files",
                                     "The JPEG files cannot be written in " + refusedIn + ": " +
                                         ExplainIoFailure(refusal->why) + ". Choose another folder.");
        if (!outputFolderDialog->Execute()) {
            CountOutcome(refusal->source, Outcome::WriteError, refusal->why);
            break;
        }
        outFolder = std::string(TrimTrailingSeparators(outputFolderDialog->FolderName()));
        first = refusal->index;
    }
    Close();
}

bool TExDirForm::RunExtraction(const std::function<void(FileSystem&)>& extraction)
{
    // The control the user was in has the focus again once the work is
    // done: greyed, it lost it.
    Control* focused = FocusedControl();
    const bool finished = work_.Run(DiskInUse(app_.system), extraction, [this, focused](bool busy) {
        for (Control* control : Children()) {
            control->SetEnabled(!busy);
        }
        UpdateButtons();
        if (!busy && focused != nullptr && focused->Enabled()) {
            focused->SetFocus();
        }
    });
    if (!finished) {
        Close();
    }
    return finished;
}

bool TExDirForm::FormCloseQuery() { return work_.AllowClose(); }

void TExDirForm::UpdateButtons()
{
    if (Busy()) {
        return;
    }
    extractFileButton->SetEnabled(!app_.batch.ListSourcePath.empty());
    extractDirectoryButton->SetEnabled(!fileList->Reading());
}

size_t TExDirForm::Count() const
{
    // Read again before each name: a stop ends the loop after this one.
    return work_.Stopped() ? std::min(listedNames_.size(), visiting_ + 1) : listedNames_.size();
}

std::string TExDirForm::Name(size_t index) const
{
    visiting_ = index;
    return listedNames_.at(index);
}

void TExDirForm::Started(const std::string& source)
{
    PostToGui([this, source] { SetCaption(source); }, &kCaptionKey);
}

void TExDirForm::ShowAtOnce(Outcome outcome, const std::string& jpegPath)
{
    if (outcome != Outcome::Created && outcome != Outcome::JpegNotFound) {
        PostToGui([this, text = ListedJpegResult(outcome, jpegPath)] { extractFileButton->SetCaption(text); });
    }
}

void TExDirForm::Ended(const BatchRecord& record, Outcome outcome)
{
    ShowAtOnce(outcome, record.ListJpegPath);
    if (!work_.Stopped()) {
        PostToGui(
            [this, outcome, why = record.ListWhy, path = record.ListSourcePath] { CountOutcome(path, outcome, why); });
    }
}

void TExDirForm::CountOutcome(const std::string& path, Outcome outcome, const IoFailure& why)
{
    if (outcome != Outcome::Created && outcome != Outcome::OutputExists) {
        failed_.emplace_back(std::string(LastPathComponent(path)), outcome);
    }
    if (outcome == Outcome::WriteError) {
        ++notWritten_;
        writeWhy_ = why;
    } else if (outcome == Outcome::ReadError || outcome == Outcome::FileNotFound) {
        ++notRead_;
        if (outcome == Outcome::ReadError) {
            readWhy_ = why;
        }
    } else if (outcome == Outcome::ZeroLengthFile || outcome == Outcome::CorruptFile) {
        ++damaged_;
    }
}

void TExDirForm::FormClose()
{
    const std::string failures = FailureLine(notRead_, notWritten_, damaged_, readWhy_, writeWhy_);
    app_.resultDialog->resultText->SetCaption(BatchSummary(app_.batch.JpegCount) +
                                              (failures.empty() ? "" : "\n" + failures) + FailedFilesText(failed_));
    app_.batch.JpegCount = 0;
    notRead_ = notWritten_ = damaged_ = 0;
    failed_.clear();
    readWhy_ = writeWhy_ = {};
}

std::string FailedFilesText(const std::vector<std::pair<std::string, Outcome>>& failed)
{
    std::string text;
    for (size_t i = 0; i < failed.size() && i < kMostFailedListed; ++i) {
        text += "\n" + failed[i].first + ": " + std::string(OutcomeText(failed[i].second));
    }
    if (failed.size() > kMostFailedListed) {
        text += "\nand " + std::to_string(failed.size() - kMostFailedListed) + " more";
    }
    return text;
}

std::string FailureLine(int notRead, int notWritten, int damaged, const IoFailure& readWhy, const IoFailure& writeWhy)
{
    std::string line;
    const auto add = [&line](int count, const std::string& what) {
        if (count > 0) {
            line += (line.empty() ? "" : ", ") + std::to_string(count) + what;
        }
    };
    const auto because = [](const IoFailure& why) {
        return why.Known() ? " (" + ExplainIoFailure(why) + ")" : std::string();
    };
    add(notWritten, " could not be written" + because(writeWhy));
    add(notRead, " could not be read" + because(readWhy));
    add(damaged, damaged == 1 ? " is damaged" : " are damaged");
    return line;
}
