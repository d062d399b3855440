// The desktop program as a user meets it: the four windows built as start-up
// builds them, every command run through its menu item, the file chooser
// stood in for and the modal windows answered by a driver.
#include <QFile>
#include <QListWidget>
#include <QMessageBox>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include "support/RestoreModel.h"
#include "support/TempDir.h"
#include "ui/Application.h"
#include "ui/FailBox.h"
#include "ui/SuccessBox.h"
#include "ui/Form1.h"
#include "ui/ExDirForm.h"
#include "ModalDriver.h"

using namespace tamberlin;
using namespace tamberlin::test;

namespace {

const Bytes kJpeg = {0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3, 4, 0xFF, 0xD9};

// A camera file: preview, camera information when asked, properties.
Bytes CameraFile(bool withCamf, bool withPreview = true)
{
    X3FBuilder b;
    b.Text("FOVb");
    b.Fill(12, 0);
    std::vector<DirectoryEntry> entries;
    entries.push_back(Entry(b.Image(withPreview ? ImageFormatJpeg : 30, kJpeg), 28 + 10));
    if (withCamf) {
        entries.push_back(Entry(b.Section('c', 12), 16, "CAMF"));
    }
    entries.push_back(Entry(b.Section('p', 8), 12, "PROP"));
    b.Directory(entries);
    return b.Get();
}

QString Q(const std::string& text) { return QString::fromStdString(text); }

// The result dialog's answer: note its text, press OK.
ModalDriver::Answer PressOk(QString* text)
{
    return [text](QWidget*) {
        *text = SuccessBox->SuccessText->text();
        SuccessBox->BitBtn1->click();
    };
}

} // namespace

class WindowsTest : public QObject {
    Q_OBJECT

private:
    TempDir dir_;
    TempDir data_;

    // The chooser answers the open dialog with this name, or cancels.
    void Choose(std::optional<std::string> name)
    {
        Form1->OpenDialog1->SetChooser([name](const tamberlin::ui::OpenDialog&) -> std::optional<QString> {
            return name ? std::optional<QString>(Q(*name)) : std::nullopt;
        });
    }

    // Runs a menu item with the driver answering; fails on any problem.
    void Run(QAction* item, ModalDriver& driver)
    {
        item->trigger();
        const QStringList problems = driver.Problems();
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("; "))));
    }

    void OpenFolder(const std::string& folder) { ExDirForm->DirectoryListBox1->SetDirectory(Q(folder)); }

    QListWidgetItem* Listed(const QString& name)
    {
        const auto found = ExDirForm->FileListBox1->findItems(name, Qt::MatchExactly);
        return found.isEmpty() ? nullptr : found.first();
    }

private slots:
    void initTestCase()
    {
        // The batch window starts in the working folder: make that the test's own.
        QVERIFY(::chdir(dir_.Path().c_str()) == 0);
        CamfFile = data_ / "tamberlin/X3F.CMF";
        CreateForms();
        Form1->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
    }

    void cleanupTestCase()
    {
        ModalDriver driver;
        Form1->FileExit->trigger();
        QVERIFY(!Form1->isVisible());
        delete Form1;
    }

    void windowsAreLaidOutAsDesigned_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("fontPixels");
        QTest::addColumn<bool>("bold");
        const auto row = [](const char* window, const char* control, QRect geometry, const char* text, int pixels,
                            bool bold) {
            QTest::newRow((QString::fromLatin1(window) + "." + control).toLatin1())
                << QString::fromLatin1(window) << QString::fromLatin1(control) << geometry << QString::fromUtf8(text)
                << pixels << bold;
        };
        row("Form1", "BarPanel", QRect(56, 32, 417, 201), "", 11, false);
        row("Form1", "Bar1", QRect(24, 112, 369, 57), "", 11, false);
        row("Form1", "BarText", QRect(8, 49, 401, 40), "", 13, true);
        row("SuccessBox", "Bevel1", QRect(16, 16, 265, 33), "", 13, false);
        row("SuccessBox", "SuccessText", QRect(24, 24, 249, 20), "No jpeg images found", 13, true);
        row("SuccessBox", "BitBtn1", QRect(104, 64, 75, 25), "OK", 13, false);
        row("FailBox", "Label1", QRect(8, 32, 489, 25), "File restore failed. - No Camera info.", 13, true);
        row("FailBox", "Label2", QRect(8, 80, 489, 25),
            "Use  Acquire | Camera info to obtain valid info from a known good file, then retry.", 13, false);
        row("FailBox", "BitBtn1", QRect(184, 128, 137, 41), "Cancel", 13, true);
        row("ExDirForm", "DriveComboBox1", QRect(16, 32, 121, 19), "", 11, false);
        row("ExDirForm", "DirectoryListBox1", QRect(152, 32, 241, 217), "", 11, false);
        row("ExDirForm", "FileListBox1", QRect(416, 32, 145, 217), "", 11, false);
        row("ExDirForm", "Button1", QRect(152, 280, 241, 49), "Extract Directory", 11, false);
        row("ExDirForm", "BitBtn1", QRect(416, 280, 145, 49), "Extract File", 11, false);
    }

    void windowsAreLaidOutAsDesigned()
    {
        QFETCH(QString, window);
        QFETCH(QString, control);
        QFETCH(QRect, geometry);
        QFETCH(QString, text);
        QFETCH(int, fontPixels);
        QFETCH(bool, bold);
        QWidget* const windows[] = {Form1, ExDirForm, SuccessBox, FailBox};
        QWidget* owner = *std::find_if(std::begin(windows), std::end(windows),
                                       [&](QWidget* w) { return w->objectName() == window; });
        auto* widget = owner->findChild<QWidget*>(control);
        QVERIFY(widget != nullptr);
        QCOMPARE(widget->geometry(), geometry);
        QCOMPARE(widget->font().bold(), bold);
        if (window == QStringLiteral("FailBox") && control.startsWith(QStringLiteral("Label"))) {
            // Fixed texts keep their design height unless this platform's
            // font is too wide for them: then they shrink just enough to fit.
            QVERIFY(widget->font().pixelSize() <= fontPixels);
            QVERIFY(widget->font().pixelSize() >= 9);
            QVERIFY(QFontMetrics(widget->font()).horizontalAdvance(text) <= geometry.width());
        } else {
            QCOMPARE(widget->font().pixelSize(), fontPixels);
        }
        if (!text.isEmpty()) {
            const QString shown = widget->property("text").toString();
            QCOMPARE(shown, text);
        }
    }

    void windowsHaveTheirSizesCaptionsAndFrames()
    {
        // The outer size, frame included, once each window has been shown.
        const std::pair<QWidget*, QSize> outer[] = {
            {Form1, QSize(543, 311)}, {ExDirForm, QSize(609, 382)}, {FailBox, QSize(512, 225)}};
        for (const auto& [window, size] : outer) {
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window));
            QTRY_COMPARE(window->frameGeometry().size(), size);
            if (window != Form1) {
                window->hide();
            }
        }
        QCOMPARE(Form1->windowTitle(), QStringLiteral("Tamberlin"));
        QCOMPARE(Form1->font().pixelSize(), 11);
        QCOMPARE(FailBox->windowTitle(), QStringLiteral("Failed"));
        QVERIFY(FailBox->windowFlags() & Qt::WindowCloseButtonHint);
        // The result dialog is sized by its client area, and fixed.
        QCOMPARE(SuccessBox->size(), QSize(298, 106));
        QCOMPARE(SuccessBox->minimumSize(), SuccessBox->maximumSize());
        QCOMPARE(SuccessBox->windowTitle(), QStringLiteral("Result"));
        QVERIFY(!(SuccessBox->windowFlags() & Qt::WindowCloseButtonHint));
        QVERIFY(!(SuccessBox->windowFlags() & Qt::WindowSystemMenuHint));
        QVERIFY(SuccessBox->BitBtn1->isDefault());
        QVERIFY(!Form1->BarPanel->isVisible());
        QCOMPARE(Form1->Bar1->minimum(), 0);
        QCOMPARE(Form1->Bar1->maximum(), 100);
        QCOMPARE(Form1->BarText->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
        QCOMPARE(SuccessBox->SuccessText->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    }

    void theMenuHasItsItemsInOrderWithoutShortcuts()
    {
        QStringList seen;
        for (QAction* menu : Form1->MainMenu1->actions()) {
            seen << menu->text() + QStringLiteral(":");
            for (QAction* item : menu->menu()->actions()) {
                seen << (item->isSeparator() ? QStringLiteral("-") : item->text());
                QVERIFY(item->shortcut().isEmpty());
            }
        }
        QCOMPARE(seen, (QStringList{"File:", "Restore", "Extract Jpeg", "-", "Exit", "Directory:", "Extract Jpegs",
                                    "Acquire:", "Camera info"}));
        QVERIFY(!Form1->Sep->isEnabled());
        QCOMPARE(Form1->OpenDialog1->Description(), QStringLiteral("Raw files"));
        QCOMPARE(Form1->OpenDialog1->DefaultExtension(), QStringLiteral("X3F"));
        QVERIFY(Form1->OpenDialog1->Patterns().contains(QStringLiteral("*.X3F")));
        QVERIFY(Form1->OpenDialog1->Patterns().contains(QStringLiteral("*.x3f")));
    }

    void cancellingTheOpenDialogShowsNothingAndChangesNothing()
    {
        Job.StatusText = "kept";
        SuccessBox->SuccessText->setText(QStringLiteral("kept too"));
        Choose(std::nullopt);
        for (QAction* item : {Form1->RestoreFile, Form1->ExtractFile, Form1->AcquireCAMF}) {
            ModalDriver driver; // expects no window at all
            Run(item, driver);
            QCOMPARE(Job.StatusText, std::string("kept"));
            QCOMPARE(SuccessBox->SuccessText->text(), QStringLiteral("kept too"));
            QVERIFY(!SkipResult);
        }
    }

    void restoreWithoutCameraInfoShowsOnlyTheFailureDialogThenWorksOnceAcquired()
    {
        ::unlink(CamfFile.c_str());
        WriteFile(dir_ / "LOST.X3F", CameraFile(false));
        WriteFile(dir_ / "GOOD.X3F", CameraFile(true));
        Job.StatusText = "earlier";

        Choose(dir_ / "LOST.X3F");
        {
            ModalDriver driver;
            driver.Expect(QStringLiteral("FailBox"), [](QWidget*) {
                // The panel is gone before the dialog shows.
                QVERIFY(!Form1->BarPanel->isVisible());
                FailBox->BitBtn1->click();
            });
            Run(Form1->RestoreFile, driver);
        }
        QVERIFY(!Exists(dir_ / "LOST_restored.X3F"));
        QCOMPARE(Job.StatusText, std::string("earlier"));
        QVERIFY(!SkipResult);

        Choose(dir_ / "GOOD.X3F");
        QString text;
        {
            ModalDriver driver;
            driver.Expect(QStringLiteral("SuccessBox"), PressOk(&text));
            Run(Form1->AcquireCAMF, driver);
        }
        QCOMPARE(text, QStringLiteral("Camera info extracted"));
        QCOMPARE(ReadFile(CamfFile), Slice(CameraFile(true), 16 + 38, 16));

        Choose(dir_ / "LOST.X3F");
        {
            ModalDriver driver;
            driver.Expect(QStringLiteral("SuccessBox"), PressOk(&text));
            Run(Form1->RestoreFile, driver);
        }
        QCOMPARE(text, QStringLiteral("LOST_restored.X3F created"));
        QCOMPARE(ReadFile(dir_ / "LOST_restored.X3F"), *ModelRestore(CameraFile(false), ReadFile(CamfFile)));
        QVERIFY(!Form1->BarPanel->isVisible());
        QCOMPARE(Form1->BarText->text(), QStringLiteral("Copying file segments"));
        QCOMPARE(Form1->Bar1->value(), 99); // left where the last copy put it
    }

    void eachCommandShowsItsOutcome_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("extract") << "ExtractFile"
                                 << "GOOD.X3F"
                                 << "GOOD.JPG created";
        QTest::newRow("extract, lower-case name") << "ExtractFile"
                                                  << "low.x3f"
                                                  << "low.JPG created";
        QTest::newRow("extract, no preview") << "ExtractFile"
                                             << "NOPREVIEW.X3F"
                                             << "Jpeg Not Found";
        QTest::newRow("extract, missing") << "ExtractFile"
                                          << "MISSING.X3F"
                                          << "File Not Found";
        QTest::newRow("extract, short") << "ExtractFile"
                                        << "SHORT.X3F"
                                        << "Zero Length File";
        QTest::newRow("extract, corrupt") << "ExtractFile"
                                          << "CORRUPT.X3F"
                                          << "Corrupt File";
        QTest::newRow("restore") << "RestoreFile"
                                 << "GOOD.X3F"
                                 << "GOOD_restored.X3F created";
        QTest::newRow("restore, short") << "RestoreFile"
                                        << "SHORT.X3F"
                                        << "Zero Length File";
        QTest::newRow("restore, missing") << "RestoreFile"
                                          << "MISSING.X3F"
                                          << "File Not Found";
        QTest::newRow("camera info, none") << "AcquireCAMF"
                                           << "LOST.X3F"
                                           << "Camf Not Found";
        QTest::newRow("camera info, corrupt") << "AcquireCAMF"
                                              << "CORRUPT.X3F"
                                              << "Corrupt File";
    }

    void eachCommandShowsItsOutcome()
    {
        QFETCH(QString, command);
        QFETCH(QString, file);
        QFETCH(QString, outcome);
        WriteFile(dir_ / "GOOD.X3F", CameraFile(true));
        WriteFile(dir_ / "low.x3f", CameraFile(true));
        WriteFile(dir_ / "LOST.X3F", CameraFile(false));
        WriteFile(dir_ / "NOPREVIEW.X3F", CameraFile(true, false));
        WriteFile(dir_ / "SHORT.X3F", {1, 2, 3});
        Bytes corrupt = CameraFile(true);
        corrupt[corrupt.size() - 13] = 0x7F; // the last entry's offset, far past the end
        WriteFile(dir_ / "CORRUPT.X3F", corrupt);

        Job.StatusText = "an earlier outcome";
        Choose(dir_ / file.toStdString());
        QString text;
        ModalDriver driver;
        driver.Expect(QStringLiteral("SuccessBox"), PressOk(&text));
        Run(Form1->findChild<QAction*>(command), driver);
        QCOMPARE(text, outcome);
        if (outcome == QStringLiteral("GOOD.JPG created")) {
            QCOMPARE(ReadFile(dir_ / "GOOD.JPG"), kJpeg);
        }
    }

    void theResultTextStaysBetweenShowings()
    {
        WriteFile(dir_ / "GOOD.X3F", CameraFile(true));
        Choose(dir_ / "GOOD.X3F");
        QString first;
        QString second;
        {
            ModalDriver driver;
            driver.Expect(QStringLiteral("SuccessBox"), PressOk(&first));
            Run(Form1->ExtractFile, driver);
        }
        ModalDriver driver;
        driver.Expect(QStringLiteral("SuccessBox"), PressOk(&second));
        SuccessBox->ShowModal();
        QCOMPARE(second, first);
        QVERIFY(driver.Problems().isEmpty());
    }

    void theProgressHooksShowAtOnce()
    {
        WindowHooks hooks;
        hooks.ShowProgressPanel();
        QVERIFY(Form1->BarPanel->isVisible());
        hooks.SetProgressCaption("Scanning File");
        QCOMPARE(Form1->BarText->text(), QStringLiteral("Scanning File"));
        hooks.SetProgress(42);
        QCOMPARE(Form1->Bar1->value(), 42);
        hooks.HideProgressPanel();
        QVERIFY(!Form1->BarPanel->isVisible());
        hooks.SetResultText("set by a hook");
        QCOMPARE(SuccessBox->SuccessText->text(), QStringLiteral("set by a hook"));
        QVERIFY(!SuccessBox->isVisible());
    }

    void extractJpegsExtractsTheFolderAndSummarises()
    {
        const std::string card = dir_ / "card";
        QVERIFY(::mkdir(card.c_str(), 0755) == 0);
        WriteFile(card + "/A.X3F", CameraFile(true));
        WriteFile(card + "/B.x3f", CameraFile(true));
        WriteFile(card + "/B.JPG", {7});
        WriteFile(card + "/C.X3F", {1, 2});
        WriteFile(card + "/D.X3F", CameraFile(true));
        WriteFile(card + "/notes.txt", {1});

        QString summary;
        {
            ModalDriver driver;
            driver.Expect(QStringLiteral("ExDirForm"), [&](QWidget*) {
                OpenFolder(card);
                QCOMPARE(ExDirForm->FileListBox1->Count(), 4); // A, B, C, D in any case, sorted
                QCOMPARE(ExDirForm->FileListBox1->Name(1), std::string("B.x3f"));
                // Extract File on D first, then the whole folder.
                ExDirForm->FileListBox1->setCurrentItem(Listed(QStringLiteral("D.X3F")));
                QCOMPARE(ExDirForm->windowTitle(), Q(card + "/D.X3F"));
                QCOMPARE(ExDirRecord.ListJpegPath, card + "/D.JPG");
                ExDirForm->BitBtn1->click();
                QCOMPARE(ExDirForm->BitBtn1->text(), QStringLiteral("DONE"));
                ExDirForm->Button1->click();
            });
            driver.Expect(QStringLiteral("SuccessBox"), PressOk(&summary));
            Run(Form1->ExtractDirectory, driver);
        }

        // D by Extract File, A by Extract Directory; B had its JPEG, C is too short.
        QCOMPARE(summary, QStringLiteral("2 Jpeg files created"));
        QCOMPARE(ReadFile(card + "/A.JPG"), kJpeg);
        QCOMPARE(ReadFile(card + "/B.JPG"), Bytes{7});
        QVERIFY(!Exists(card + "/C.JPG"));
        // The failure stays on the button until the list changes again.
        QCOMPARE(ExDirForm->BitBtn1->text(), QStringLiteral("Zero Length File"));
        QCOMPARE(ExDirRecord.JpegCount, 0);

        // The next showing starts from 0; its close box gives the summary too.
        QString next;
        ModalDriver again;
        again.Expect(QStringLiteral("ExDirForm"), [](QWidget*) {
            QCOMPARE(ExDirForm->BitBtn1->text(), QStringLiteral("Zero Length File"));
            ExDirForm->close();
        });
        again.Expect(QStringLiteral("SuccessBox"), PressOk(&next));
        Run(Form1->ExtractDirectory, again);
        QCOMPARE(next, QStringLiteral("0 Jpeg files created"));
    }

    void theBatchWindowsHandlersKeepTheControlsInStep()
    {
        const std::string folder = dir_ / "steps";
        QVERIFY(::mkdir(folder.c_str(), 0755) == 0);
        QVERIFY(::mkdir((folder + "/sub").c_str(), 0755) == 0);
        WriteFile(folder + "/E.X3F", CameraFile(true));
        WriteFile(folder + "/noext", CameraFile(true));

        OpenFolder(folder);
        QCOMPARE(ExDirForm->FileListBox1->Directory(), Q(folder));
        // After a change of folder nothing is selected.
        QCOMPARE(ExDirForm->windowTitle(), QString());
        QCOMPARE(ExDirForm->BitBtn1->text(), QStringLiteral("Extract File"));
        QVERIFY(ExDirRecord.ListSourcePath.empty());
        ExDirForm->BitBtn1Click();
        QCOMPARE(ExDirForm->BitBtn1->text(), QStringLiteral("File Not Found"));

        // A double-click on a name selects it, then extracts it.
        ExDirForm->show();
        QListWidgetItem* item = Listed(QStringLiteral("E.X3F"));
        QVERIFY(item != nullptr);
        QListWidget* list = ExDirForm->FileListBox1;
        const QPoint at = list->visualItemRect(item).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(ExDirForm->BitBtn1->text(), QStringLiteral("DONE"));
        QCOMPARE(ReadFile(folder + "/E.JPG"), kJpeg);

        // Choosing the same drive again, by its change and its click, changes nothing.
        ExDirForm->FileListBox1->setCurrentItem(item);
        const std::string selected = ExDirRecord.ListSourcePath;
        ExDirForm->DriveComboBox1Change();
        ExDirForm->DriveComboBox1Change();
        QCOMPARE(ExDirForm->DirectoryListBox1->Directory(), Q(folder));
        QCOMPARE(ExDirRecord.ListSourcePath, selected);

        // Opening a folder in the list moves the file list with it.
        QListWidget* folders = ExDirForm->DirectoryListBox1;
        const auto sub = folders->findItems(QStringLiteral("sub"), Qt::MatchEndsWith);
        QVERIFY(!sub.isEmpty());
        emit folders->itemActivated(sub.first());
        QCOMPARE(ExDirForm->FileListBox1->Directory(), Q(folder + "/sub"));
        QCOMPARE(ExDirForm->FileListBox1->Count(), 0);
        ExDirForm->hide();
        ExDirRecord.JpegCount = 0;
    }

    void anExceptionInAHandlerIsShownAndTheProgramGoesOn()
    {
        struct Throwing : QObject {
            bool event(QEvent*) override { throw std::runtime_error("the disk went away"); }
        } throwing;
        QString shown;
        ModalDriver driver;
        driver.Expect(QStringLiteral("Tamberlin"), [&](QWidget* box) {
            shown = static_cast<QMessageBox*>(box)->text();
            static_cast<QMessageBox*>(box)->accept();
        });
        QEvent event(QEvent::User);
        QCoreApplication::sendEvent(&throwing, &event);
        QVERIFY(driver.Problems().isEmpty());
        QCOMPARE(shown, QStringLiteral("the disk went away."));
        QVERIFY(Form1->isVisible());
    }
};

int main(int argc, char** argv)
{
    TamberlinApplication application(argc, argv);
    WindowsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "WindowsTest.moc"
