// The controls the windows are built from, on Qt widgets: each gives what
// the windows expect of it (place and size in 96-dpi pixels, caption,
// alignment, own font) and nothing more.
#pragma once

#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace tamberlin::ui {

// The system's sans-serif font with a character height in pixels, as the
// windows were designed with.
QFont DesignFont(int pixelHeight, bool bold = false);

// Places a control in its parent's client area: left, top, width, height.
void Place(QWidget* control, int left, int top, int width, int height);

// A panel with a raised bevel inside and none outside; no caption.
class Panel : public QFrame {
public:
    Panel(QWidget* parent, const QString& name);
};

// A sunken box drawn around other controls.
class Bevel : public QFrame {
public:
    Bevel(QWidget* parent, const QString& name);
};

// A bar of range 0 to 100 without text.
class ProgressBar : public QProgressBar {
public:
    ProgressBar(QWidget* parent, const QString& name);
    // Repaints at once: operations run without the event loop.
    void SetPosition(int position);
};

// A fixed-size text that keeps its size whatever the text: centred texts sit
// at the top of their rectangle.
class StaticText : public QLabel {
public:
    StaticText(QWidget* parent, const QString& name, Qt::Alignment alignment, const QFont& font);
    // Sets the caption and repaints at once.
    void SetCaption(const QString& caption);
    // For a fixed text designed for a narrower font than this platform's:
    // makes the font just small enough for the text to fit the width.
    void FitFontToWidth();
};

// A label: the same, drawn without a control of its own on the platform.
using Label = StaticText;

// A push button whose click runs a handler.
class Button : public QPushButton {
public:
    Button(QWidget* parent, const QString& name, const QString& caption);
};

// A button with a standard kind. OK and Cancel take their caption and
// picture from the platform, close their dialog with their modal result, and
// answer Enter (OK) or Esc (Cancel). A custom one is a plain button.
class BitBtn : public QPushButton {
public:
    enum class Kind { Custom, OK, Cancel };
    BitBtn(QWidget* parent, const QString& name, Kind kind, const QString& caption = QString());
    Kind kind() const { return kind_; }
    // Sets the caption and repaints at once.
    void SetCaption(const QString& caption);

private:
    Kind kind_;
};

} // namespace tamberlin::ui
