// Windows as the program's forms expect them: an outer size in 96-dpi
// pixels (frame included), centred on the screen the first time they are
// shown and left where the user put them afterwards, a design font, and for
// dialogs a modal run that every close goes through.
#pragma once

#include <QDialog>
#include <QMainWindow>

namespace tamberlin::ui {

// Sizes a window to its designed outer size and centres it on first show.
// The frame a window manager adds is known only once the window is on the
// screen, so the client area is corrected then.
class ScreenPlacement : public QObject {
public:
    ScreenPlacement(QWidget* window, QSize size, bool sizeIsOuter);
    // Call from the window's showEvent.
    void Shown();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Centre();
    void FitFrame();

    QWidget* window_;
    QSize size_;
    bool sizeIsOuter_;
    bool placed_ = false;
    bool frameFitted_ = false;
};

// The main window: a menu bar over an otherwise empty client area.
class MainForm : public QMainWindow {
public:
    MainForm(const QString& name, const QString& caption, QSize outerSize, int fontPixels);
    // The client area below the menu, where controls are placed.
    QWidget* Client() const { return client_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* client_;
    ScreenPlacement placement_;
};

// A window shown modally. Closing it in any way (its close box, a button's
// modal result, Close) runs FormClose first.
class Form : public QDialog {
public:
    enum class Frame { Sizeable, FixedDialog };
    Form(QWidget* owner, const QString& name, const QString& caption, QSize size, Frame frame, int fontPixels);

    // Shows the window and returns when it is closed, with its modal result.
    int ShowModal();
    void Close();

protected:
    virtual void FormClose() {}
    void done(int result) override;
    void showEvent(QShowEvent* event) override;
    // Esc presses a Cancel button if there is one; nothing else closes.
    void keyPressEvent(QKeyEvent* event) override;

private:
    ScreenPlacement placement_;
};

} // namespace tamberlin::ui
