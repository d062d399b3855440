// What the Qt backend's files share: the platform objects behind the
// toolkit's handles, and the conversions of text and fonts.
#pragma once

#include <memory>
#include <vector>

#include <QByteArray>
#include <QFile>
#include <QFont>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "ui/toolkit/Backend.h"

namespace tamberlin::ui::backend {

struct Widget {
    QPointer<QWidget> widget;
    Kind kind = Kind::Panel;
    bool window = false;
    // A main window's client area and menu bar.
    Widget* client = nullptr; // belongs to the toolkit's ClientArea
    Menu* menuBar = nullptr;
    // How the last modal run of a dialog ended.
    ModalResult result = ModalResult::None;
};

struct Menu {
    QMenuBar* bar = nullptr;
    QMenu* menu = nullptr;
    QAction* action = nullptr;
};

} // namespace tamberlin::ui::backend

namespace tamberlin::ui::qt {

// Text as the toolkit holds it (UTF-8; a file name's bytes) and as Qt shows it.
inline QString Shown(const std::string& text) { return QFile::decodeName(QByteArray::fromStdString(text)); }
inline std::string Held(const QString& text) { return QFile::encodeName(text).toStdString(); }

// The system's sans-serif font at a character height in pixels.
QFont DesignFont(const Font& font);

// Ends the program's main loop, when it runs.
void EndMainLoop();

// Menus live as long as the program; they are kept here.
backend::Menu* KeepMenu(backend::Menu menu);

} // namespace tamberlin::ui::qt
