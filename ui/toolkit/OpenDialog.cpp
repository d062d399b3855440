#include "ui/toolkit/OpenDialog.h"

#include <QFileDialog>
#include <QFileInfo>

namespace tamberlin::ui {

QStringList AnyCasePatterns(const QString& pattern)
{
    QStringList patterns = {QString()};
    for (const QChar c : pattern) {
        QStringList next;
        for (const QString& prefix : patterns) {
            if (c.toLower() != c.toUpper()) {
                next << prefix + c.toLower() << prefix + c.toUpper();
            } else {
                next << prefix + c;
            }
        }
        patterns = next;
    }
    return patterns;
}

OpenDialog::OpenDialog(QWidget* owner, const QString& name, const QString& description, const QString& pattern,
                       const QString& defaultExtension)
    : QObject(owner), owner_(owner), description_(description), patterns_(AnyCasePatterns(pattern)),
      defaultExtension_(defaultExtension)
{
    setObjectName(name);
}

bool OpenDialog::Execute()
{
    std::optional<QString> chosen;
    if (chooser_) {
        chosen = chooser_(*this);
    } else {
        QFileDialog dialog(owner_);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setNameFilter(description_ + QStringLiteral(" (") + patterns_.join(QLatin1Char(' ')) +
                             QStringLiteral(")"));
        dialog.setOption(QFileDialog::HideNameFilterDetails);
        dialog.setDefaultSuffix(defaultExtension_);
        if (!fileName_.isEmpty()) {
            dialog.setDirectory(QFileInfo(fileName_).absolutePath());
            dialog.selectFile(fileName_);
        }
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
            chosen = dialog.selectedFiles().constFirst();
        }
    }
    if (!chosen) {
        return false;
    }
    fileName_ = *chosen;
    return true;
}

} // namespace tamberlin::ui
