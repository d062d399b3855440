#include "ui/ExDirForm.h"

#include "core/FolderListing.h"
#include "core/JobRecord.h"
#include "core/Outcome.h"
#include "operations/OutputPaths.h"
#include "ui/Form1.h"
#include "ui/SuccessBox.h"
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

} // namespace

TExDirForm::TExDirForm(Window& owner)
    : Form(owner, "ExDirForm", "ExDirForm", {609, 382}, SizeOf::Outer, kSizeableDialogFrame, Font{11, false})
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

    DriveComboBox1->OnChange = [this] { DriveComboBox1Change(); };
    DriveComboBox1->OnClick = [this] { DriveComboBox1Change(); };
    DirectoryListBox1->OnChange = [this] { DirectoryListBox1Change(); };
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
    SetCaption(ExDirRecord.ListSourcePath);
    UpdateButtons();
}

void TExDirForm::BitBtn1Click()
{
    if (ExDirRecord.ListSourcePath.empty()) {
        return; // nothing selected: the button is greyed
    }
    Outcome outcome = Outcome::ReadError;
    if (!RunExtraction([&](FileSystem& fs) { outcome = ExtractListedJpeg(ExDirRecord, *this, fs); })) {
        return;
    }
    CountOutcome(outcome);
    BitBtn1->SetCaption(ExDirRecord.ListResult);
}

void TExDirForm::Button1Click()
{
    listedFolder_ = DirectoryListBox1->Directory();
    listedNames_.clear();
    for (int index = 0; index < FileListBox1->Count(); ++index) {
        listedNames_.push_back(FileListBox1->Name(index));
    }
    visiting_ = 0;
    if (RunExtraction([this](FileSystem& fs) { ExtractDirectory(ExDirRecord, *this, *this, fs); })) {
        Close();
    }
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

void TExDirForm::Extracted(const BatchRecord&, Outcome outcome)
{
    if (!work_.Stopped()) {
        PostToGui([this, outcome] { CountOutcome(outcome); });
    }
}

void TExDirForm::CountOutcome(Outcome outcome)
{
    if (outcome == Outcome::WriteError) {
        ++notWritten_;
    } else if (outcome == Outcome::ReadError || outcome == Outcome::FileNotFound) {
        ++notRead_;
    } else if (outcome == Outcome::ZeroLengthFile || outcome == Outcome::CorruptFile) {
        ++damaged_;
    }
}

void TExDirForm::FormClose()
{
    ExDirRecord.ListResult = BatchSummary(ExDirRecord.JpegCount);
    const std::string failures = FailureLine(notRead_, notWritten_, damaged_);
    SuccessBox->SuccessText->SetCaption(failures.empty() ? ExDirRecord.ListResult
                                                         : ExDirRecord.ListResult + "\n" + failures);
    ExDirRecord.JpegCount = 0;
    notRead_ = notWritten_ = damaged_ = 0;
}

std::string FailureLine(int notRead, int notWritten, int damaged)
{
    std::string line;
    const auto add = [&line](int count, const char* what) {
        if (count > 0) {
            line += (line.empty() ? "" : ", ") + std::to_string(count) + what;
        }
    };
    add(notWritten, " could not be written");
    add(notRead, " could not be read");
    add(damaged, damaged == 1 ? " is damaged" : " are damaged");
    return line;
}
