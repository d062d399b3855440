#include "ui/ExDirForm.h"

#include "core/FolderListing.h"
#include "core/JobRecord.h"
#include "core/Outcome.h"
#include "core/Paths.h"
#include "operations/OutputPaths.h"
#include "ui/WindowsFileSystem.h"
#include "ui/SuccessBox.h"
#include "ui/WritingCommand.h"
#include "ui/toolkit/Application.h"
#include "ui/toolkit/Background.h"

using namespace tamberlin;
using namespace tamberlin::ui;

TExDirForm* ExDirForm = nullptr;
BatchRecord ExDirRecord;

namespace {

// The X3F files of a folder, as the library lists them: X3F in any case,
// names kept byte for byte, what a failing folder gave before it failed.
// The reading holds the file system it began on: a card that answers after
// the window has gone, or after the file system was swapped, still has it.
std::function<FolderNames()> ListX3FFiles(const std::string& folder)
{
    return [fs = WindowsFileSystem(), folder] {
        X3FNames listing = ListX3FNames(*fs, folder);
        return FolderNames{std::move(listing.names), !listing.failure.has_value()};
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

} // namespace

TExDirForm::TExDirForm(Window& owner)
    : Form(owner, "ExDirForm", kBatchCaption, {609 + kPaneBounds.width + 16, 382}, SizeOf::Outer, kSizeableDialogFrame,
           Font{11, false}),
      previews_(std::make_unique<Thumbnails>(kPreviewFit, kPreviewBudget, PreviewReader()))
{
    BitBtn1 = new BitBtn(*this, "BitBtn1", BitBtn::Kind::Custom, "Extract File");
    BitBtn1->SetBounds({416, 280, 145, 49});
    FileListBox1 = new FileListBox(*this, "FileListBox1", 13, FileListBox::Reader(ListX3FFiles));
    FileListBox1->SetBounds({416, 32, 145, 217});
    DirectoryListBox1 = new DirectoryListBox(*this, "DirectoryListBox1", 16);
    DirectoryListBox1->SetBounds({152, 32, 241, 217});
    DriveComboBox1 = new DriveComboBox(*this, "DriveComboBox1");
    DriveComboBox1->SetBounds({16, 32, 121, 19});
    Button1 = new Button(*this, "Button1", "Extract Directory");
    Button1->SetBounds({152, 280, 241, 49});
    OutputFolderDialog = new FolderDialog(*this, "OutputFolderDialog", "Choose a folder");
    PreviewPane = new PictureView(*this, "PreviewPane");
    PreviewPane->SetBounds(kPaneBounds);

    DriveComboBox1->OnChange = [this] { DriveComboBox1Change(); };
    DriveComboBox1->OnClick = [this] { DriveComboBox1Change(); };
    DirectoryListBox1->OnChange = [this] {
        previews_->Clear();
        DirectoryListBox1Change();
    };
    FileListBox1->OnChange = [this] { FileListBox1Change(); };
    FileListBox1->OnDblClick = [this] { BitBtn1Click(); };
    FileListBox1->OnRead = [this] {
        // The highlighted file is the one Extract File works on, also after
        // Extract Directory left the last file it visited in the record.
        if (ExDirRecord.ListSourcePath != FileListBox1->FileName()) {
            FileListBox1Change();
        }
        UpdateButtons();
    };
    BitBtn1->OnClick = [this] { BitBtn1Click(); };
    Button1->OnClick = [this] { Button1Click(); };
    UpdateButtons();
}

void TExDirForm::FormShow()
{
    DriveComboBox1->Refresh();
    if (!shownBefore_) {
        // The first reading: the working folder of the program's drive.
        shownBefore_ = true;
        DirectoryListBox1->SetDrive(DriveComboBox1->Drive());
        return;
    }
    // Files come and go on a card between two showings: read the folders
    // and files again, keeping the file the user had selected.
    previews_->Clear();
    DirectoryListBox1->Refresh();
    FileListBox1->Refresh();
}

void TExDirForm::DriveComboBox1Change()
{
    DirectoryListBox1->SetDrive(DriveComboBox1->Drive());
    FileListBox1->SetDrive(DirectoryListBox1->Drive());
    FileListBox1->SetDirectory(DirectoryListBox1->Directory());
}

void TExDirForm::DirectoryListBox1Change() { FileListBox1->SetDirectory(DirectoryListBox1->Directory()); }

void TExDirForm::FileListBox1Change()
{
    BitBtn1->SetCaption("Extract File");
    ExDirRecord.ListSourcePath = FileListBox1->FileName();
    // The JPEG file replaces the extension of the name itself; nothing
    // selected leaves both paths empty.
    ExDirRecord.ListJpegPath =
        ExDirRecord.ListSourcePath.empty() ? std::string() : JpegPathFor(ExDirRecord.ListSourcePath);
    // The file's path, as the record holds it; the window's name while
    // none is highlighted.
    SetCaption(ExDirRecord.ListSourcePath.empty() ? kBatchCaption : ExDirRecord.ListSourcePath);
    UpdateButtons();
    ShowPreview();
}

void TExDirForm::ShowPreview()
{
    const std::string path = FileListBox1->FileName();
    if (path.empty()) {
        PreviewPane->ShowText("");
        return;
    }
    // Read on a worker; shown if the file is still the highlighted one.
    const Thumbnails::Entry entry = previews_->Get(path, [this, path] {
        if (FileListBox1->FileName() == path) {
            ShowPreview();
        }
    });
    switch (entry.state) {
    case Thumbnails::State::Shown:
        PreviewPane->ShowPicture(entry.picture);
        break;
    case Thumbnails::State::None:
        PreviewPane->ShowText(kNoPreviewShownText);
        break;
    case Thumbnails::State::Loading:
        PreviewPane->ShowText(kPreviewReadingText);
        break;
    }
}

void TExDirForm::BitBtn1Click()
{
    if (ExDirRecord.ListSourcePath.empty()) {
        return; // nothing selected: the button is greyed
    }
    Outcome outcome = Outcome::ReadError;
    const WritingResult written =
        RunWritingCommand([this](const std::function<void(FileSystem&)>& work) { return RunExtraction(work); },
                          *OutputFolderDialog, ExDirRecord.ListJpegPath,
                          [&](FileSystem& fs, Existing existing) {
                              outcome = ExtractListedJpeg(ExDirRecord, *this, fs, existing);
                              return outcome;
                          });
    switch (written.end) {
    case WritingEnd::Stopped:
    case WritingEnd::Declined:
        return;
    case WritingEnd::NoFolder:
        ExDirRecord.ListResult = OutcomeText(Outcome::WriteError);
        ExDirRecord.ListWhy = written.why;
        CountOutcome(ExDirRecord.ListSourcePath, Outcome::WriteError, written.why);
        break;
    case WritingEnd::Ran:
        CountOutcome(ExDirRecord.ListSourcePath, outcome, ExDirRecord.ListWhy);
        break;
    }
    BitBtn1->SetCaption(ExDirRecord.ListResult);
}

void TExDirForm::Button1Click()
{
    listedFolder_ = DirectoryListBox1->Directory();
    listedNames_.clear();
    for (int index = 0; index < FileListBox1->Count(); ++index) {
        listedNames_.push_back(FileListBox1->Name(index));
    }
    // Where the folder takes no new file (a card whose lock switch is on),
    // the JPEG files go into a folder the user chooses; with none chosen,
    // each file says that it could not be written.
    std::string outFolder;
    bool asked = false;
    for (;;) {
        visiting_ = 0;
        std::optional<IoFailure> refused;
        const bool finished = RunExtraction([&](FileSystem& fs) {
            refused = asked ? std::nullopt : WhyCannotWriteIn(fs, outFolder.empty() ? listedFolder_ : outFolder);
            if (refused && !RefusesEveryFile(*refused)) {
                refused.reset();
            }
            if (!refused) {
                ExtractDirectory(ExDirRecord, *this, *this, fs, outFolder);
            }
        });
        if (!finished) {
            return;
        }
        if (!refused) {
            break;
        }
        OutputFolderDialog->SetTitle("Choose a folder for the JPEG files: " + ExplainIoFailure(*refused));
        if (OutputFolderDialog->Execute()) {
            outFolder = std::string(TrimTrailingSeparators(OutputFolderDialog->FolderName()));
        } else {
            asked = true;
        }
    }
    Close();
}

bool TExDirForm::RunExtraction(const std::function<void(FileSystem&)>& extraction)
{
    const bool finished = work_.Run(extraction, [this](bool busy) {
        for (Control* control : Children()) {
            control->SetEnabled(!busy);
        }
        UpdateButtons();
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
    BitBtn1->SetEnabled(!ExDirRecord.ListSourcePath.empty());
    Button1->SetEnabled(!FileListBox1->Reading());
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

void TExDirForm::SetWindowCaption(const std::string& text)
{
    PostToGui([this, text] { SetCaption(text); }, &kCaptionKey);
}

void TExDirForm::SetButtonCaption(const std::string& text)
{
    PostToGui([this, text] { BitBtn1->SetCaption(text); });
}

void TExDirForm::Extracted(const BatchRecord& record, Outcome outcome)
{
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
    ExDirRecord.ListResult = BatchSummary(ExDirRecord.JpegCount);
    const std::string failures = FailureLine(notRead_, notWritten_, damaged_, readWhy_, writeWhy_);
    SuccessBox->SuccessText->SetCaption(ExDirRecord.ListResult + (failures.empty() ? "" : "\n" + failures) +
                                        FailedFilesText(failed_));
    ExDirRecord.JpegCount = 0;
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
