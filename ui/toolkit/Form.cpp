/*
 * Sizes Qt windows to a designed size, centres them on their first showing, and gives dialogs one
 * close path and their Escape handling. Each window's constructor makes a ScreenPlacement, and the
 * window's showEvent calls it. When the size is the outer one, the placement also watches the
 * window's events. Once the frame the window manager adds can be measured, it shrinks the window
 * by that frame and centres it again.
 */
#include "ui/toolkit/Form.h"

#include <QKeyEvent>
#include <QScreen>
#include <QTimer>

#include "ui/toolkit/Controls.h"

namespace tamberlin::ui {

ScreenPlacement::ScreenPlacement(QWidget* window, QSize size, bool sizeIsOuter)
    : QObject(window), window_(window), size_(size), sizeIsOuter_(sizeIsOuter)
{
    window_->resize(size_);
    if (sizeIsOuter_) {
        window_->installEventFilter(this);
    }
}

bool ScreenPlacement::eventFilter(QObject*, QEvent* event)
{
    // The frame becomes known when the window manager moves the framed
    // window or hands it the focus.
    if (placed_ && !frameFitted_ &&
        (event->type() == QEvent::Move || event->type() == QEvent::WindowActivate || event->type() == QEvent::Resize)) {
        FitFrame();
    }
    return false;
}

void ScreenPlacement::Shown()
{
    // Only the first showing places the window; later ones leave it where the user moved it.
    if (placed_) {
        return;
    }
    placed_ = true;
    Centre();
    if (sizeIsOuter_) {
        // Once now and once after the window manager has framed the window.
        QTimer::singleShot(0, window_, [this] { FitFrame(); });
        QTimer::singleShot(250, window_, [this] { FitFrame(); });
    }
}

void ScreenPlacement::Centre()
{
    // move() places the frame's corner, so the outer size is what is centred.
    if (const QScreen* screen = window_->screen()) {
        const QRect area = screen->availableGeometry();
        // With an available area at 0,0 of 1920x1040 and a size of 800x600, center() gives
        // 959,519, because a QRect's right edge is its width minus one. Taking away 400,300 and
        // adding 1,1 puts the corner at 560,220, an even margin on each side.
        window_->move(area.center() - QPoint(size_.width() / 2, size_.height() / 2) + QPoint(1, 1));
    }
}

void ScreenPlacement::FitFrame()
{
    if (frameFitted_) {
        return;
    }
    const QSize frame = window_->frameGeometry().size() - window_->geometry().size();
    // No frame has been measured yet, so frameFitted_ stays false and a later event or timer tries
    // again.
    if (frame.width() <= 0 && frame.height() <= 0) {
        return;
    }
    // Set before resizing, so the Resize event that the resize causes does not fit the frame a
    // second time.
    frameFitted_ = true;
    // For example, a 16x39 frame around an 800x600 design leaves a 784x561 client area.
    window_->resize(size_ - frame);
    Centre();
}

MainForm::MainForm(const QString& name, const QString& caption, QSize outerSize, int fontPixels)
    : client_(new QWidget(this)), placement_(this, outerSize, true)
{
    setObjectName(name);
    setWindowTitle(caption);
    setFont(DesignFont(fontPixels));
    client_->setObjectName(name + QStringLiteral("Client"));
    setCentralWidget(client_);
}

void MainForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    placement_.Shown();
}

namespace {
Qt::WindowFlags FlagsFor(Form::Frame frame)
{
    if (frame == Form::Frame::FixedDialog) {
        // No system menu and no minimise, maximise or close box.
        return Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    }
    return Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
           Qt::WindowCloseButtonHint;
}
} // namespace

Form::Form(QWidget* owner, const QString& name, const QString& caption, QSize size, Frame frame, int fontPixels)
    : QDialog(owner, FlagsFor(frame)), placement_(this, size, frame == Frame::Sizeable)
{
    setObjectName(name);
    setWindowTitle(caption);
    setFont(DesignFont(fontPixels));
    setSizeGripEnabled(false);
    if (frame == Frame::FixedDialog) {
        setFixedSize(size);
    }
}

int Form::ShowModal() { return exec(); }

void Form::Close() { done(QDialog::Rejected); }

void Form::done(int result)
{
    // accept, reject and the close box all end in done, so this one place runs FormClose for each
    // of them.
    FormClose();
    QDialog::done(result);
}

void Form::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    placement_.Shown();
}

void Form::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        for (BitBtn* button : findChildren<BitBtn*>()) {
            if (button->kind() == BitBtn::Kind::Cancel && button->isVisible() && button->isEnabled()) {
                button->click();
                return;
            }
        }
        // With no usable Cancel button, Escape is swallowed here, so QDialog's own reject never
        // closes the dialog.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace tamberlin::ui
