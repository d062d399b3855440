#include "ui/Application.h"

#include <exception>

#include <QMessageBox>

#include "ui/FailBox.h"
#include "ui/SuccessBox.h"
#include "ui/Form1.h"
#include "ui/ExDirForm.h"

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

void CreateForms()
{
    Form1 = new TForm1;
    ExDirForm = new TExDirForm(Form1);
    SuccessBox = new TSuccessBox(Form1);
    FailBox = new TFailBox(Form1);
}
