#include "ui/Application.h"

#include <exception>

#include <QMessageBox>

TamberlinApplication::TamberlinApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TamberlinApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        ShowException(error.what());
    }
    return false;
}

void ShowException(const char* message)
{
    QString text = QString::fromLocal8Bit(message);
    if (!text.endsWith(QLatin1Char('.'))) {
        text += QLatin1Char('.');
    }
    QMessageBox::critical(QApplication::activeWindow(), QStringLiteral("Tamberlin"), text);
}
