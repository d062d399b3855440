// The desktop program's File > Restore on one file, as a user runs it, with
// the file chosen and the result dialog answered for them: prints how long
// the restore took and what the progress bar showed under each caption.
//
//   gui_restore X3F
#include <chrono>
#include <cstdio>
#include <map>
#include <vector>

#include <QTimer>

#include "ui/Application.h"
#include "ui/FailBox.h"
#include "ui/SuccessBox.h"
#include "ui/Form1.h"
#include "ui/ExDirForm.h"

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    TamberlinApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: gui_restore X3F\n");
        return 2;
    }
    CreateForms();
    Form1->show();

    const QString file = QString::fromLocal8Bit(argv[1]);
    Form1->OpenDialog1->SetChooser([file](const tamberlin::ui::OpenDialog&) { return std::optional<QString>(file); });
    // What the bar shows under each caption. It is left at 100 first, which
    // no restore sets, so that every position the restore sets is a change.
    std::map<QString, std::vector<int>> shown;
    Form1->Bar1->setValue(100);
    QObject::connect(Form1->Bar1, &QProgressBar::valueChanged,
                     [&](int value) { shown[Form1->BarText->text()].push_back(value); });
    QString outcome;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (SuccessBox->isVisible()) {
            outcome = SuccessBox->SuccessText->text();
            SuccessBox->BitBtn1->click();
        } else if (FailBox->isVisible()) {
            outcome = QStringLiteral("the failure dialog");
            FailBox->BitBtn1->click();
        }
    });
    answer.start(1);

    const auto start = std::chrono::steady_clock::now();
    Form1->RestoreFile->trigger();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::printf("%.3f s, %s", seconds, qPrintable(outcome));
    for (const auto& [caption, values] : shown) {
        std::printf("; \"%s\": %zu positions from %d to %d", qPrintable(caption), values.size(), values.front(),
                    values.back());
    }
    std::printf("\n");
    delete Form1;
    return 0;
}
