// Renders each window as a user first meets it to a PNG file, for the
// README: tamberlin_screenshots FOLDER. Runs without a display.
#include <cstdlib>

#include <QDir>
#include <QListWidget>
#include <QPixmap>

#include <sys/stat.h>
#include <unistd.h>

#include "support/TempDir.h"
#include "support/X3FBuilder.h"
#include "ui/Application.h"
#include "ui/FailBox.h"
#include "ui/SuccessBox.h"
#include "ui/Form1.h"
#include "ui/ExDirForm.h"

using namespace tamberlin::test;

namespace {

void Save(QWidget* window, const QString& folder, const QString& name)
{
    window->show();
    QApplication::processEvents();
    window->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    TamberlinApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: tamberlin_screenshots FOLDER\n");
        return 2;
    }
    const QString out = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QDir().mkpath(out);

    // A card with a few raws on it, as the batch window would find it.
    TempDir card;
    for (const char* name : {"SDIM0041.X3F", "SDIM0042.X3F", "SDIM0043.X3F", "SDIM0044.X3F", "SDIM0045.X3F"}) {
        WriteFile(card / name, {1});
    }
    ::mkdir((card / "DCIM").c_str(), 0755);
    if (::chdir(card.Path().c_str()) != 0) {
        return 1;
    }

    CreateForms();

    Save(Form1, out, QStringLiteral("main-window"));
    Form1->ShowProgressPanel();
    Form1->SetProgressCaption(QStringLiteral("Copying file segments"));
    Form1->SetProgress(42);
    Save(Form1, out, QStringLiteral("main-window-restoring"));
    Form1->HideProgressPanel();

    SuccessBox->SetResultText(QStringLiteral("SDIM0042_restored.X3F created"));
    Save(SuccessBox, out, QStringLiteral("result-dialog"));
    SuccessBox->hide();
    Save(FailBox, out, QStringLiteral("failure-dialog"));
    FailBox->hide();

    ExDirForm->show();
    ExDirForm->FileListBox1->setCurrentRow(1);
    Save(ExDirForm, out, QStringLiteral("batch-window"));
    ExDirForm->hide();

    delete Form1;
    return 0;
}
