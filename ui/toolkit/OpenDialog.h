// The open dialog the file commands share: one filter, a default extension
// for typed names, and the name chosen last offered again next time.
#pragma once

#include <functional>
#include <optional>

#include <QObject>
#include <QStringList>
#include <QWidget>

namespace tamberlin::ui {

class OpenDialog : public QObject {
public:
    // The filter's pattern matches in any case: cameras and card readers
    // write both ".X3F" and ".x3f" on file systems that tell them apart.
    OpenDialog(QWidget* owner, const QString& name, const QString& description, const QString& pattern,
               const QString& defaultExtension);

    // Asks for a file; true when one was chosen, which FileName then holds.
    bool Execute();
    const QString& FileName() const { return fileName_; }

    QString Description() const { return description_; }
    QStringList Patterns() const { return patterns_; }
    QString DefaultExtension() const { return defaultExtension_; }

    // Stands in for the user at the dialog (tests): returns the chosen name,
    // or nullopt for a cancel.
    using Chooser = std::function<std::optional<QString>(const OpenDialog&)>;
    void SetChooser(Chooser chooser) { chooser_ = std::move(chooser); }

private:
    QWidget* owner_;
    QString description_;
    QStringList patterns_;
    QString defaultExtension_;
    QString fileName_;
    Chooser chooser_;
};

// "*.X3F" gives "*.x3f", "*.x3F", ... "*.X3F": every case of the letters.
QStringList AnyCasePatterns(const QString& pattern);

} // namespace tamberlin::ui
