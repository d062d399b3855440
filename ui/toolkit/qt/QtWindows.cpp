// Windows, dialogs and menus on Qt.
#include <algorithm>
#include <memory>

#include <QCloseEvent>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMimeData>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>
#include <QUrl>

#include "ui/toolkit/Forms.h"
#include "ui/toolkit/Testing.h"
#include "ui/toolkit/qt/QtBackend.h"

namespace tamberlin::ui::qt {

using backend::Kind;
using backend::Notify;
using backend::Widget;

namespace {

// Sizes a window to its designed size and centres it on its first showing.
// The frame a window manager adds is known only once the window is on the
// screen, so a designed outer size is met by correcting the client area
// then. A window that can be resized is never made smaller than designed.
class ScreenPlacement : public QObject {
public:
    // Parented to the window, so it is deleted with it. For a designed outer size, the minimum can
    // only be set once the frame is known, and the event filter is installed to catch when that
    // happens.
    ScreenPlacement(QWidget* window, QSize size, bool sizeIsOuter, bool sizeable)
        : QObject(window), window_(window), size_(size), sizeIsOuter_(sizeIsOuter), sizeable_(sizeable)
    {
        window_->resize(size_);
        if (sizeable_ && !sizeIsOuter_) {
            window_->setMinimumSize(size_);
        }
        if (sizeIsOuter_) {
            window_->installEventFilter(this);
        }
    }

    // Runs once, on the first show. Later shows keep the window where the user left it.
    void Shown()
    {
        if (placed_) {
            return;
        }
        placed_ = true;
        if (sizeable_ && sizeIsOuter_) {
            // A provisional minimum, using whatever frame is known when the window is first shown.
            window_->setMinimumSize(size_ - Frame());
        }
        Centre();
        if (sizeIsOuter_) {
            // Once now and once after the window manager has framed it.
            QTimer::singleShot(0, window_, [this] { FitFrame(); });
            QTimer::singleShot(250, window_, [this] { FitFrame(); });
        }
    }

    // Placed by its owner: not centred on the screen as well.
    void Placed() { placed_ = true; }

protected:
    // Returns false so the window still receives every event.
    bool eventFilter(QObject*, QEvent* event) override
    {
        // The frame becomes known when the window manager moves the framed
        // window or hands it the focus.
        if (placed_ && !frameFitted_ &&
            (event->type() == QEvent::Move || event->type() == QEvent::WindowActivate ||
             event->type() == QEvent::Resize)) {
            FitFrame();
        }
        return false;
    }

private:
    // Frame geometry 810x630 and client geometry 800x600 give a frame of 10x30.
    QSize Frame() const { return window_->frameGeometry().size() - window_->geometry().size(); }

    void Centre()
    {
        // move() places the frame's corner, so the outer size is what is centred.
        if (const QScreen* screen = window_->screen()) {
            const QRect area = screen->availableGeometry();
            const QSize outer = sizeIsOuter_ ? size_ : window_->frameGeometry().size();
            // For an available area 0..1919 wide and an 800-wide window, the centre is 959, so the
            // left edge lands at 560 and the window spans 560..1359, leaving 560 pixels on each
            // side.
            window_->move(area.center() - QPoint(outer.width() / 2, outer.height() / 2) + QPoint(1, 1));
        }
    }

    // Sets the client size so the outer size equals the designed size. A designed 800x600 with a
    // 10x30 frame gives a 790x570 client. A zero frame means the window is not framed yet, so the
    // next attempt tries again. Fixed windows need setFixedSize because their minimum equals their
    // maximum. Maximised windows keep their size.
    void FitFrame()
    {
        if (frameFitted_) {
            return;
        }
        const QSize frame = Frame();
        if (frame.width() <= 0 && frame.height() <= 0) {
            return;
        }
        frameFitted_ = true;
        if (sizeable_) {
            window_->setMinimumSize(size_ - frame);
        }
        if (window_->minimumSize() == window_->maximumSize()) {
            window_->setFixedSize(size_ - frame);
            Centre();
        } else if (!window_->isMaximized()) {
            window_->resize(size_ - frame);
            Centre();
        }
    }

    QWidget* window_;
    QSize size_;
    bool sizeIsOuter_;
    bool sizeable_;
    bool placed_ = false;
    bool frameFitted_ = false;
};

// A close the platform starts goes to the form, which closes the window
// itself when it agrees; one the toolkit starts (closing set) goes ahead.
void CloseThroughForm(QCloseEvent* event, bool closing, Window& form)
{
    if (closing) {
        event->accept();
        return;
    }
    event->ignore();
    backend::Notify::CloseRequested(form);
}

// The local files and folders a drag carries; none for anything else.
std::vector<std::string> DroppedPaths(const QMimeData* data)
{
    std::vector<std::string> paths;
    if (data != nullptr) {
        for (const QUrl& url : data->urls()) {
            if (url.isLocalFile()) {
                paths.push_back(Held(url.toLocalFile()));
            }
        }
    }
    return paths;
}

class MainWindow final : public QMainWindow {
public:
    MainWindow(MainForm& owner, QSize size) : owner_(owner), placement_(new ScreenPlacement(this, size, true, true))
    {
        setAcceptDrops(true);
    }
    // Set only while CloseMainWindow is closing the window.
    bool closing = false;

protected:
    void closeEvent(QCloseEvent* event) override { CloseThroughForm(event, closing, owner_); }
    void dragEnterEvent(QDragEnterEvent* event) override
    {
        // Only drags that carry local paths are accepted, so the cursor shows no drop for anything
        // else.
        if (!DroppedPaths(event->mimeData()).empty()) {
            event->acceptProposedAction();
        }
    }
    void dropEvent(QDropEvent* event) override
    {
        const std::vector<std::string> paths = DroppedPaths(event->mimeData());
        if (!paths.empty()) {
            event->acceptProposedAction();
            backend::Notify::FilesDropped(owner_, paths);
        }
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QMainWindow::resizeEvent(event);
        Notify::Resized(owner_);
    }
    void showEvent(QShowEvent* event) override
    {
        QMainWindow::showEvent(event);
        placement_->Shown();
    }

private:
    MainForm& owner_;
    ScreenPlacement* placement_;
};

// CustomizeWindowHint limits the frame to the hints listed here. Without a system menu, the dialog
// gets no close button.
Qt::WindowFlags FlagsFor(const FrameStyle& frame)
{
    // Dialogs stand by their owner (transient for it), so the window
    // manager keeps them above it and minimises them with it.
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (frame.systemMenu) {
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    }
    if (frame.minimize) {
        flags |= Qt::WindowMinimizeButtonHint;
    }
    if (frame.maximize) {
        flags |= Qt::WindowMaximizeButtonHint;
    }
    return flags;
}

class Dialog final : public QDialog {
public:
    // A dialog that can't be resized is fixed at its size at once. With an outer size, FitFrame
    // later fixes it at that size less the frame.
    Dialog(Form& owner, QWidget* parent, QSize size, SizeOf sizeOf, const FrameStyle& frame)
        : QDialog(parent, FlagsFor(frame)), owner_(owner),
          placement_(new ScreenPlacement(this, size, sizeOf == SizeOf::Outer, frame.sizeable)),
          maximizes_(frame.maximize)
    {
        setSizeGripEnabled(false);
        if (!frame.sizeable) {
            setFixedSize(size);
        }
    }
    bool closing = false;

    // Unless EndModal is ending the dialog, the form is asked instead and the dialog stays open.
    void reject() override
    {
        // Every close the platform starts goes through the form.
        if (closing) {
            QDialog::reject();
        } else {
            backend::Notify::CloseRequested(owner_);
        }
    }

protected:
    void closeEvent(QCloseEvent* event) override { CloseThroughForm(event, closing, owner_); }
    void keyPressEvent(QKeyEvent* event) override
    {
        // The keypad modifier is allowed so the keypad's Enter also counts. Escape and Enter go to
        // the form instead of QDialog's own handling. A focused PushButton consumes Enter before
        // it gets here, while RowList passes it on.
        if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
            switch (event->key()) {
            case Qt::Key_Escape:
                backend::Notify::Escape(owner_);
                return;
            case Qt::Key_Enter:
            case Qt::Key_Return:
                backend::Notify::Enter(owner_);
                return;
            default:
                break;
            }
        }
        QDialog::keyPressEvent(event);
    }
    void showEvent(QShowEvent* event) override
    {
        QDialog::showEvent(event);
        placement_->Shown();
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QDialog::resizeEvent(event);
        Notify::Resized(owner_);
    }
    // Neither a window manager's gesture nor a key maximises a dialog
    // without a maximise box: it is put back as it was.
    void changeEvent(QEvent* event) override
    {
        QDialog::changeEvent(event);
        if (event->type() == QEvent::WindowStateChange && !maximizes_ && isMaximized()) {
            // Put off to the next pass of the event loop, after the state change under way has
            // finished.
            QTimer::singleShot(0, this, [this] { setWindowState(windowState() & ~Qt::WindowMaximized); });
        }
    }

public:
    ScreenPlacement& Placement() { return *placement_; }

private:
    Form& owner_;
    ScreenPlacement* placement_;
    bool maximizes_;
};

// Owns every menu record for the life of the program. Pointers handed out stay valid because each
// record sits in its own allocation, which does not move when the vector grows.
std::vector<std::unique_ptr<backend::Menu>>& Menus()
{
    static std::vector<std::unique_ptr<backend::Menu>> menus;
    return menus;
}

} // namespace

backend::Menu* KeepMenu(backend::Menu menu)
{
    Menus().push_back(std::make_unique<backend::Menu>(menu));
    return Menus().back().get();
}

} // namespace tamberlin::ui::qt

namespace tamberlin::ui::backend {

using namespace qt;

// The menu bar is drawn inside the window rather than by the platform. Controls are placed on the
// central client widget. The bar's record holds only the bar, with no menu or action.
Widget* CreateMainWindow(MainForm& owner, Size outerSize, Font font)
{
    auto* window = new MainWindow(owner, QSize(outerSize.width, outerSize.height));
    window->setObjectName(QString::fromStdString(owner.Name()));
    window->setFont(DesignFont(font));
    window->menuBar()->setNativeMenuBar(false);
    auto* client = new QWidget(window);
    client->setObjectName(QString::fromStdString(owner.Name() + "Client"));
    window->setCentralWidget(client);

    auto* widget = new Widget;
    widget->widget = window;
    widget->window = true;
    widget->client = new Widget;
    widget->client->widget = client;
    widget->menuBar = KeepMenu({window->menuBar(), nullptr, nullptr});
    return widget;
}

Widget* ClientOf(Widget* mainWindow) { return mainWindow->client; }

Menu* MenuBarOf(Widget* mainWindow) { return mainWindow->menuBar; }

Widget* CreateDialog(Form& owner, Widget* ownerWindow, Size size, SizeOf sizeOf, FrameStyle frame, Font font)
{
    auto* dialog = new Dialog(owner, ownerWindow ? ownerWindow->widget.data() : nullptr, QSize(size.width, size.height),
                              sizeOf, frame);
    dialog->setObjectName(QString::fromStdString(owner.Name()));
    dialog->setFont(DesignFont(font));
    auto* widget = new Widget;
    widget->widget = dialog;
    widget->window = true;
    return widget;
}

void SetCaption(Widget* window, const std::string& caption)
{
    if (window && window->widget) {
        window->widget->setWindowTitle(Shown(caption));
    }
}

// raise brings the window above its siblings as well as showing it.
void Show(Widget* window)
{
    window->widget->show();
    window->widget->raise();
}

void Hide(Widget* window) { window->widget->hide(); }

// exec runs a nested event loop until done is called. The result is whatever EndModal stored, or
// None if the dialog ended some other way. The shared flag outlives this call, so a start notice
// still pending after the run has ended finds it false and leaves the record alone.
ModalResult RunModal(Widget* dialog, testing::ModalWindow& record)
{
    auto* box = static_cast<Dialog*>(dialog->widget.data());
    dialog->result = ModalResult::None;
    // Told once the run has begun, unless it has ended by then.
    auto running = std::make_shared<bool>(true);
    QTimer::singleShot(0, box, [running, &record] {
        if (*running) {
            testing::detail::ModalStarted(record);
        }
    });
    box->exec();
    *running = false;
    testing::detail::ModalEnded(record);
    return dialog->result;
}

// closing is true only for the duration of done, so the close paths let this close through instead
// of asking the form.
void EndModal(Widget* dialog, ModalResult result)
{
    auto* box = static_cast<Dialog*>(dialog->widget.data());
    dialog->result = result;
    box->closing = true;
    box->done(result == ModalResult::OK ? QDialog::Accepted : QDialog::Rejected);
    box->closing = false;
}

// closing lets closeEvent accept the close instead of passing it to the form. The main loop is
// then ended.
void CloseMainWindow(Widget* window)
{
    auto* main = static_cast<MainWindow*>(window->widget.data());
    main->closing = true;
    main->close();
    main->closing = false;
    EndMainLoop();
}

Size OuterSize(Widget* window)
{
    const QSize size = window->widget->frameGeometry().size();
    return {size.width(), size.height()};
}

Size ClientSize(Widget* window)
{
    const QSize size = window->widget->size();
    return {size.width(), size.height()};
}

// A fixed window's minimum equals its maximum, so resize would be clamped; setFixedSize moves both
// instead.
void SetClientSize(Widget* window, Size size)
{
    QWidget* widget = window->widget;
    if (widget->minimumSize() == widget->maximumSize()) {
        widget->setFixedSize(size.width, size.height);
    } else {
        widget->resize(size.width, size.height);
    }
}

Size WorkArea(Widget* window)
{
    const QScreen* screen = window->widget->screen();
    // Falls back to 1024x768 when the window has no screen.
    const QSize area = screen ? screen->availableGeometry().size() : QSize(1024, 768);
    return {area.width(), area.height()};
}

Rect ScreenBounds(Widget* window)
{
    const QRect outer = window->widget->frameGeometry();
    return {outer.left(), outer.top(), outer.width(), outer.height()};
}

// Marks the dialog as placed, so its first show does not centre it on the screen again. The dialog
// is centred over its owner's top-level window, then kept within the owner's screen.
void CentreOnOwner(Widget* dialog)
{
    auto* box = static_cast<Dialog*>(dialog->widget.data());
    const QWidget* owner = box->parentWidget();
    if (owner == nullptr) {
        return;
    }
    box->Placement().Placed();
    const QWidget* main = owner->window();
    const QRect over = main->frameGeometry();
    // Not yet shown, the dialog's frame is not known: the owner's is near it.
    const QSize outer = box->isVisible() ? box->frameGeometry().size()
                                         : box->size() + (over.size() - main->geometry().size());
    QPoint corner = over.center() - QPoint(outer.width() / 2, outer.height() / 2) + QPoint(1, 1);
    // Within the screen, its left and top edges first.
    if (const QScreen* screen = owner->screen()) {
        const QRect area = screen->availableGeometry();
        // Clamped to the right edge first, then to the left, so the left and top edges win when
        // the dialog is larger than the area. With an area 0..1919 wide, an 800-wide dialog at
        // 1500 moves to 1120.
        corner.setX(std::max(area.left(), std::min(corner.x(), area.right() + 1 - outer.width())));
        corner.setY(std::max(area.top(), std::min(corner.y(), area.bottom() + 1 - outer.height())));
    }
    box->move(corner);
}

Menu* AddSubmenu(Menu* parent, const std::string& caption)
{
    // Added to the menu bar or to a parent menu. The record keeps the new menu and the action that
    // opens it.
    QMenu* menu = parent->bar ? parent->bar->addMenu(Shown(caption)) : parent->menu->addMenu(Shown(caption));
    return KeepMenu({nullptr, menu, menu->menuAction()});
}

Menu* AddItem(Menu* menu, const std::string& caption, MenuItem& owner)
{
    QAction* action = menu->menu->addAction(Shown(caption));
    action->setObjectName(QString::fromStdString(owner.Name()));
    // The action is the connection's context, so the connection ends when the action is deleted.
    QObject::connect(action, &QAction::triggered, action, [&owner] { Notify::MenuChosen(owner); });
    return KeepMenu({nullptr, nullptr, action});
}

Menu* AddSeparator(Menu* menu) { return KeepMenu({nullptr, nullptr, menu->menu->addSeparator()}); }

// Item, separator and submenu records have an action. The menu bar's record has none, so it is
// ignored.
void SetMenuEnabled(Menu* item, bool enabled)
{
    if (item && item->action) {
        item->action->setEnabled(enabled);
    }
}

} // namespace tamberlin::ui::backend
