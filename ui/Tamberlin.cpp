#include "ui/Tamberlin.h"

#include "core/Platform.h"
#include "operations/AcquireCamf.h"
#include "operations/ExtractJpeg.h"
#include "operations/OutputPaths.h"
#include "operations/RestoreX3F.h"
#include "ui/Fail.h"
#include "ui/Success.h"
#include "ui/Test.h"
#include "ui/toolkit/FileControls.h"

using namespace tamberlin;
using namespace tamberlin::ui;

TForm1* Form1 = nullptr;
JobRecord Job;
std::string CamfFile;
bool SkipResult = false;

namespace {

QAction* MenuItem(QMenu* menu, const QString& name, const QString& caption, void (TForm1::*handler)(), TForm1* form)
{
    QAction* item = menu->addAction(caption);
    item->setObjectName(name);
    if (handler != nullptr) {
        QObject::connect(item, &QAction::triggered, form, [form, handler] { (form->*handler)(); });
    }
    return item;
}

} // namespace

TForm1::TForm1() : MainForm(QStringLiteral("Form1"), QStringLiteral("Tamberlin"), QSize(543, 311), 11)
{
    MainMenu1 = menuBar();
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    MainMenu1->setNativeMenuBar(false);

    FileMenu = MainMenu1->addMenu(QStringLiteral("File"));
    FileMenu->setObjectName(QStringLiteral("FileMenu"));
    RestoreFile =
        MenuItem(FileMenu, QStringLiteral("RestoreFile"), QStringLiteral("Restore"), &TForm1::RestoreFileClick, this);
    ExtractFile = MenuItem(FileMenu, QStringLiteral("ExtractFile"), QStringLiteral("Extract Jpeg"),
                           &TForm1::ExtractFileClick, this);
    Sep = FileMenu->addSeparator();
    Sep->setObjectName(QStringLiteral("Sep"));
    Sep->setEnabled(false);
    FileExit = MenuItem(FileMenu, QStringLiteral("FileExit"), QStringLiteral("Exit"), &TForm1::FileExitClick, this);

    DirectoryMenu = MainMenu1->addMenu(QStringLiteral("Directory"));
    DirectoryMenu->setObjectName(QStringLiteral("DirectoryMenu"));
    ExtractDirectory = MenuItem(DirectoryMenu, QStringLiteral("ExtractDirectory"), QStringLiteral("Extract Jpegs"),
                                &TForm1::ExtractDirectoryClick, this);

    AcquireMenu = MainMenu1->addMenu(QStringLiteral("Acquire"));
    AcquireMenu->setObjectName(QStringLiteral("AcquireMenu"));
    AcquireCAMF = MenuItem(AcquireMenu, QStringLiteral("AcquireCAMF"), QStringLiteral("Camera info"),
                           &TForm1::AcquireCAMFClick, this);

    OpenDialog1 = new OpenDialog(this, QStringLiteral("OpenDialog1"), QStringLiteral("Raw files"),
                                 QStringLiteral("*.X3F"), QStringLiteral("X3F"));

    BarPanel = new Panel(Client(), QStringLiteral("BarPanel"));
    Place(BarPanel, 56, 32, 417, 201);
    BarPanel->setVisible(false);
    Bar1 = new ProgressBar(BarPanel, QStringLiteral("Bar1"));
    Place(Bar1, 24, 112, 369, 57);
    BarText = new StaticText(BarPanel, QStringLiteral("BarText"), Qt::AlignHCenter, DesignFont(13, true));
    Place(BarText, 8, 49, 401, 40);
}

std::string TForm1::ChosenFile() const { return FileSystemName(OpenDialog1->FileName()); }

void TForm1::RestoreFileClick()
{
    if (!OpenDialog1->Execute()) {
        SkipResult = true;
    } else {
        Job.InputPath = ChosenFile();
        Job.OutputPath = RestoredPathFor(Job.InputPath);
        WindowHooks hooks;
        if (RestoreX3F(Job, CamfFile, hooks, RealFileSystem()).NeedsCameraInfo()) {
            SkipResult = true;
        }
    }
    if (!SkipResult) {
        SuccessBox->SuccessText->SetCaption(ShownText(Job.StatusText));
        SuccessBox->ShowModal();
    }
    SkipResult = false;
}

void TForm1::ExtractFileClick()
{
    if (!OpenDialog1->Execute()) {
        return;
    }
    Job.InputPath = ChosenFile();
    Job.OutputPath = JpegPathFor(Job.InputPath);
    WindowHooks hooks;
    ExtractJpeg(Job, hooks, RealFileSystem());
    SuccessBox->ShowModal();
}

void TForm1::ExtractDirectoryClick()
{
    ExDirForm->ShowModal();
    SuccessBox->ShowModal();
}

void TForm1::AcquireCAMFClick()
{
    if (!OpenDialog1->Execute()) {
        return;
    }
    Job.InputPath = ChosenFile();
    Job.OutputPath = CamfFile;
    AcquireCamf(Job, RealFileSystem());
    SuccessBox->SuccessText->SetCaption(ShownText(Job.StatusText));
    SuccessBox->ShowModal();
}

void TForm1::FileExitClick() { close(); }

void TForm1::ShowProgressPanel()
{
    BarPanel->setVisible(true);
    BarPanel->repaint();
}

void TForm1::HideProgressPanel()
{
    BarPanel->setVisible(false);
    Client()->repaint();
}

void TForm1::SetProgressCaption(const QString& text) { BarText->SetCaption(text); }

void TForm1::SetProgress(int percent) { Bar1->SetPosition(percent); }

void WindowHooks::ShowProgressPanel() { Form1->ShowProgressPanel(); }
void WindowHooks::HideProgressPanel() { Form1->HideProgressPanel(); }
void WindowHooks::SetProgressCaption(const std::string& text) { Form1->SetProgressCaption(ShownText(text)); }
void WindowHooks::SetProgress(int percent) { Form1->SetProgress(percent); }
void WindowHooks::SetResultText(const std::string& text) { SuccessBox->SetResultText(ShownText(text)); }
void WindowHooks::ShowFailureDialog() { FailBox->ShowFailureDialog(); }
