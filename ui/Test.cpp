#include "ui/Test.h"

#include "core/Platform.h"
#include "operations/OutputPaths.h"
#include "ui/Success.h"

using namespace tamberlin;
using namespace tamberlin::ui;

TExDirForm* ExDirForm = nullptr;
BatchRecord ExDirRecord;

TExDirForm::TExDirForm(QWidget* owner)
    : Form(owner, QStringLiteral("ExDirForm"), QStringLiteral("ExDirForm"), QSize(609, 382), Frame::Sizeable, 11)
{
    BitBtn1 = new BitBtn(this, QStringLiteral("BitBtn1"), BitBtn::Kind::Custom, QStringLiteral("Extract File"));
    Place(BitBtn1, 416, 280, 145, 49);
    FileListBox1 = new FileListBox(this, QStringLiteral("FileListBox1"));
    Place(FileListBox1, 416, 32, 145, 217);
    FileListBox1->SetItemHeight(13);
    DirectoryListBox1 = new DirectoryListBox(this, QStringLiteral("DirectoryListBox1"));
    Place(DirectoryListBox1, 152, 32, 241, 217);
    DirectoryListBox1->SetItemHeight(16);
    DriveComboBox1 = new DriveComboBox(this, QStringLiteral("DriveComboBox1"));
    Place(DriveComboBox1, 16, 32, 121, 19);
    Button1 = new Button(this, QStringLiteral("Button1"), QStringLiteral("Extract Directory"));
    Place(Button1, 152, 280, 241, 49);

    setTabOrder(BitBtn1, FileListBox1);
    setTabOrder(FileListBox1, DirectoryListBox1);
    setTabOrder(DirectoryListBox1, DriveComboBox1);
    setTabOrder(DriveComboBox1, Button1);

    DriveComboBox1->OnChange = [this] { DriveComboBox1Change(); };
    DriveComboBox1->OnClick = [this] { DriveComboBox1Change(); };
    DirectoryListBox1->OnChange = [this] { DirectoryListBox1Change(); };
    FileListBox1->OnChange = [this] { FileListBox1Change(); };
    FileListBox1->OnDblClick = [this] { BitBtn1Click(); };
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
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
    BitBtn1->SetCaption(QStringLiteral("Extract File"));
    ExDirRecord.ListSourcePath = FileListBox1->FileName();
    // The JPEG file replaces the extension of the name itself; nothing
    // selected leaves both paths empty.
    ExDirRecord.ListJpegPath =
        ExDirRecord.ListSourcePath.empty() ? std::string() : JpegPathFor(ExDirRecord.ListSourcePath);
    setWindowTitle(ShownText(ExDirRecord.ListSourcePath));
}

void TExDirForm::BitBtn1Click()
{
    ExtractListedJpeg(ExDirRecord, *this, RealFileSystem());
    BitBtn1->SetCaption(ShownText(ExDirRecord.ListResult));
}

void TExDirForm::Button1Click()
{
    ExtractDirectory(ExDirRecord, *this, *this, RealFileSystem());
    Close();
}

void TExDirForm::FormClose()
{
    ExDirRecord.ListResult = BatchSummary(ExDirRecord.JpegCount);
    SuccessBox->SuccessText->SetCaption(ShownText(ExDirRecord.ListResult));
    ExDirRecord.JpegCount = 0;
}

void TExDirForm::SetWindowCaption(const std::string& text) { setWindowTitle(ShownText(text)); }

void TExDirForm::SetButtonCaption(const std::string& text) { BitBtn1->SetCaption(ShownText(text)); }

std::string TExDirForm::Directory() const { return FileSystemName(DirectoryListBox1->Directory()); }

size_t TExDirForm::Count() const { return static_cast<size_t>(FileListBox1->Count()); }

std::string TExDirForm::Name(size_t index) const { return FileListBox1->Name(static_cast<int>(index)); }
