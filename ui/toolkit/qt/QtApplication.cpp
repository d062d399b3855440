// The application, message boxes, the open dialog, threads and timers, and
// what the tests need, on Qt.
#include <map>
#include <mutex>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDropEvent>
#include <QEventLoop>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileDialog>
#include <QUrl>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QIcon>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMessageBox>
#include <QMimeData>
#include <QPixmap>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include "ui/toolkit/Application.h"
#include "ui/toolkit/BackendTesting.h"
#include "ui/toolkit/Background.h"
#include "ui/toolkit/Forms.h"
#include "ui/toolkit/Testing.h"
#include "ui/toolkit/qt/QtBackend.h"

// Delivers a key as the window system does, shortcuts first; Qt GUI gives
// it for its own test library, which declares it likewise.
bool qt_sendShortcutOverrideEvent(QObject* receiver, ulong timestamp, int key, Qt::KeyboardModifiers modifiers,
                                  const QString& text, bool autorepeat, ushort count);

namespace tamberlin::ui::qt {

using backend::Kind;
using backend::Notify;
using backend::Widget;

namespace {

// An exception that escapes an event the toolkit did not dispatch itself
// is shown all the same, and the program goes on.
class QtApplication final : public QApplication {
public:
    QtApplication(int& argc, char** argv) : QApplication(argc, argv) {}
    // Only std::exception is caught, and the event then counts as unhandled; other exception types
    // still propagate out of the event loop.
    bool notify(QObject* receiver, QEvent* event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& error) {
            ShowException(error.what());
        }
        return false;
    }
};

// Created by Initialize and deleted by Shutdown; OnGuiThread, WakeGui and StartTimer all use it.
QtApplication* application = nullptr;
// Set only around exec in RunMainLoop, so EndMainLoop acts only while that loop runs.
bool mainLoopRunning = false;

// Threads that outlive the application (a read that never came back) must
// not wake it once it is gone.
std::mutex wakeMutex;
// True from the end of Initialize to the start of Shutdown; WakeGui posts only while it holds,
// checked under wakeMutex.
bool accepting = false;

std::map<int, QTimer*>& Timers()
{
    // Maps the ids StartTimer hands out to live timers; an id leaves when its single-shot timer
    // fires or StopTimer is called.
    static std::map<int, QTimer*> timers;
    return timers;
}
// Pre-incremented, so the first id is 1 and 0 is never handed out.
int nextTimer = 0;

void SendKey(QWidget* widget, int key, const QString& text, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // sendEvent delivers synchronously, so both the press and the release have been handled by the
    // time this returns.
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(widget, &release);
}

void SendKey(QWidget* widget, testing::Key key)
{
    switch (key) {
    case testing::Key::Up:
        return SendKey(widget, Qt::Key_Up, {});
    case testing::Key::Down:
        return SendKey(widget, Qt::Key_Down, {});
    case testing::Key::Enter:
        // Enter and Tab carry their text as well, for widgets that read the typed character rather
        // than the key code.
        return SendKey(widget, Qt::Key_Return, QStringLiteral("\r"));
    case testing::Key::Escape:
        return SendKey(widget, Qt::Key_Escape, {});
    case testing::Key::Tab:
        return SendKey(widget, Qt::Key_Tab, QStringLiteral("\t"));
    }
}

// The key that types a character: a letter's own, else none in particular.
int KeyFor(QChar c) { return c.isLetter() ? Qt::Key_A + (c.toUpper().unicode() - 'A') : Qt::Key_unknown; }

// A standard message box while it is up, for the tests.
class ModalBox final : public testing::ModalWindow {
public:
    explicit ModalBox(QMessageBox& box) : box_(box) {}
    std::string Name() const override { return Held(box_.windowTitle()); }
    std::string Text() const override { return Held(box_.text()); }
    Form* AsForm() override { return nullptr; }
    // OK looks for an Accept or Yes button, and any other result looks for Reject or No; the first
    // match is clicked. When none matches, the box ends with Ok or Cancel directly. Example:
    // AskYesNo's box answered OK clicks Yes, so exec returns Yes.
    void Answer(ModalResult result) override
    {
        const bool yes = result == ModalResult::OK;
        for (QAbstractButton* button : box_.buttons()) {
            const auto role = box_.buttonRole(button);
            if ((yes && (role == QMessageBox::AcceptRole || role == QMessageBox::YesRole)) ||
                (!yes && (role == QMessageBox::RejectRole || role == QMessageBox::NoRole))) {
                button->click();
                return;
            }
        }
        box_.done(yes ? QMessageBox::Ok : QMessageBox::Cancel);
    }
    ModalResult DefaultAnswer() const override
    {
        // No default button gives None; otherwise Accept or Yes counts as OK and every other role
        // as Cancel.
        QPushButton* button = box_.defaultButton();
        if (button == nullptr) {
            return ModalResult::None;
        }
        const auto role = box_.buttonRole(button);
        return role == QMessageBox::AcceptRole || role == QMessageBox::YesRole ? ModalResult::OK : ModalResult::Cancel;
    }
    void PressKey(testing::Key key) override { SendKey(&box_, key); }

private:
    QMessageBox& box_;
};

// The watcher is told through a zero-delay timer parented to the box, so it fires inside exec's
// own loop once the box is up. running is shared because that callback may outlive this frame: if
// exec returns first, the flag is false and record, a local here, is never touched. ModalEnded is
// reported either way.
int RunBox(QMessageBox& box)
{
    ModalBox record(box);
    auto running = std::make_shared<bool>(true);
    QTimer::singleShot(0, &box, [running, &record] {
        if (*running) {
            testing::detail::ModalStarted(record);
        }
    });
    const int answer = box.exec();
    *running = false;
    testing::detail::ModalEnded(record);
    return answer;
}

} // namespace

void EndMainLoop()
{
    if (mainLoopRunning) {
        QCoreApplication::exit(0);
    }
}

} // namespace tamberlin::ui::qt

namespace tamberlin::ui::backend {

using namespace qt;

void Initialize(int& argc, char** argv)
{
    application = new QtApplication(argc, argv);
    // The program ends when its main window closes, not when the last
    // window happens to be hidden.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/tamberlin.png")));
    // accepting turns true only after application exists, so a WakeGui from another thread never
    // posts to a null object.
    std::lock_guard lock(wakeMutex);
    accepting = true;
}

void Shutdown()
{
    {
        // Cleared first and under the lock, so a WakeGui on another thread has either finished
        // posting or returns without touching application.
        std::lock_guard lock(wakeMutex);
        accepting = false;
    }
    // The timers are children of application; they are deleted and the map cleared before it goes,
    // so the map never holds pointers that deleting application would free.
    for (auto& [id, timer] : Timers()) {
        delete timer;
    }
    Timers().clear();
    delete application;
    application = nullptr;
}

void SetTitle(const std::string& title)
{
    QApplication::setApplicationName(Shown(title));
    // The desktop entry the window belongs to, for its icon in a dock.
    QGuiApplication::setDesktopFileName(Shown(title).toLower());
}

void RunMainLoop(Widget* mainWindow)
{
    // Shown before exec, which blocks until EndMainLoop calls exit.
    mainWindow->widget->show();
    mainLoopRunning = true;
    QApplication::exec();
    mainLoopRunning = false;
}

void ShowError(const std::string& title, const std::string& text)
{
    // Parented to whichever window is active, or none; RunBox lets a test's watcher see and answer
    // it.
    QMessageBox box(QMessageBox::Critical, Shown(title), Shown(text), QMessageBox::Ok, QApplication::activeWindow());
    RunBox(box);
}

bool AskYesNo(const std::string& title, const std::string& text, bool yesByDefault)
{
    QMessageBox box(QMessageBox::Question, Shown(title), Shown(text), QMessageBox::Yes | QMessageBox::No,
                    QApplication::activeWindow());
    box.setDefaultButton(yesByDefault ? QMessageBox::Yes : QMessageBox::No);
    // Escape answers No, so only Yes, clicked or taken by Enter as the default, returns true.
    box.setEscapeButton(QMessageBox::No);
    return RunBox(box) == QMessageBox::Yes;
}

std::optional<std::string> ChooseFile(Widget* owner, const std::string& title, const std::string& description,
                                      const std::vector<std::string>& patterns, const std::string& defaultExtension,
                                      const std::string& lastName)
{
    QFileDialog dialog(owner ? owner->widget.data() : nullptr, Shown(title));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    QStringList masks;
    for (const std::string& pattern : patterns) {
        masks << Shown(pattern);
    }
    // Example: description Pictures with patterns *.png and *.jpg gives the filter Pictures (*.png
    // *.jpg); HideNameFilterDetails shows only the description.
    dialog.setNameFilter(Shown(description) + QStringLiteral(" (") + masks.join(QLatin1Char(' ')) +
                         QStringLiteral(")"));
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setDefaultSuffix(Shown(defaultExtension));
    // The last name's folder is opened and the name preselected; an empty name leaves the dialog's
    // own starting folder.
    if (!lastName.empty()) {
        dialog.setDirectory(QFileInfo(Shown(lastName)).absolutePath());
        dialog.selectFile(Shown(lastName));
    }
    // Cancel or an empty selection gives nullopt; otherwise the first file is converted back to
    // the file system's bytes.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return Held(dialog.selectedFiles().constFirst());
}

std::optional<std::string> ChooseFolder(Widget* owner, const std::string& title, const std::string& note,
                                        const std::string& start)
{
    QFileDialog dialog(owner ? owner->widget.data() : nullptr, Shown(title), Shown(start));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (!note.empty()) {
        // Said in the dialog, above its folders: Qt's own dialog has room
        // for it where the desktop's would not.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
            auto* said = new QLabel(Shown(note), &dialog);
            said->setWordWrap(true);
            // Added as a new row below everything else, spanning all columns.
            grid->addWidget(said, grid->rowCount(), 0, 1, grid->columnCount());
        }
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return Held(dialog.selectedFiles().constFirst());
}

bool OpenFolder(const std::string& folder, const std::string& selected)
{
    // File managers that select a file offer the desktop's common interface
    // for it; where none does, the folder alone is opened.
    const QString service = QStringLiteral("org.freedesktop.FileManager1");
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The D-Bus call is tried only when a file is to be selected and the service is running or can
    // be started on demand.
    if (!selected.empty() && bus.isConnected() && bus.interface() != nullptr &&
        (bus.interface()->isServiceRegistered(service).value() ||
         bus.interface()->activatableServiceNames().value().contains(service))) {
        QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/FileManager1"),
                                                           service, QStringLiteral("ShowItems"));
        // ShowItems takes a list of file URIs and a startup id, left empty here.
        call << QStringList{QUrl::fromLocalFile(Shown(selected)).toString()} << QString();
        // send reports only that the call was queued, not that the file was shown; when it fails,
        // the folder is opened by the desktop's default handler.
        if (bus.send(call)) {
            return true;
        }
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(Shown(folder)));
}

bool OpenAddress(const std::string& address)
{
    // fromStdString reads the address as UTF-8.
    return QDesktopServices::openUrl(QUrl(QString::fromStdString(address)));
}

// False before Initialize and after Shutdown, since application is null then.
bool OnGuiThread() { return application != nullptr && QThread::currentThread() == application->thread(); }

void WakeGui(int delayMs)
{
    // The lock is held across the post, so Shutdown cannot delete application in between.
    std::lock_guard lock(wakeMutex);
    if (!accepting) {
        return;
    }
    QMetaObject::invokeMethod(
        application,
        [delayMs] {
            // A zero or negative delay runs the queued calls on the next pass of the event loop; a
            // positive one schedules them on a single-shot timer first.
            if (delayMs <= 0) {
                RunQueuedCalls();
            } else {
                QTimer::singleShot(delayMs, application, [] { RunQueuedCalls(); });
            }
        },
        Qt::QueuedConnection);
}

// quit records a QuitLoop that comes before RunLoop, since QEventLoop::quit has no effect on a
// later exec.
struct Loop {
    QEventLoop loop;
    bool quit = false;
};

Loop* NewLoop() { return new Loop; }

void RunLoop(Loop* loop)
{
    if (!loop->quit) {
        loop->loop.exec();
    }
    // RunLoop owns the loop and deletes it here, so QuitLoop must not be called on it after
    // RunLoop returns.
    delete loop;
}

void QuitLoop(Loop* loop)
{
    loop->quit = true;
    loop->loop.quit();
}

int StartTimer(int milliseconds, bool repeat, std::function<void()> tick)
{
    const int id = ++nextTimer;
    auto* timer = new QTimer(application);
    timer->setSingleShot(!repeat);
    // A single-shot timer forgets itself before tick runs, so tick may start new timers or stop
    // its own id harmlessly. Example: StartTimer(500, false, f) returns 1; after 500 ms the map no
    // longer holds 1, and then f runs.
    QObject::connect(timer, &QTimer::timeout, timer, [id, timer, repeat, tick = std::move(tick)] {
        if (!repeat) {
            Timers().erase(id);
            timer->deleteLater();
        }
        tick();
    });
    Timers()[id] = timer;
    timer->start(milliseconds);
    return id;
}

void StopTimer(int id)
{
    // Unknown ids, including single-shot timers that have already fired, are ignored; deleteLater
    // rather than delete lets a timer be stopped from within its own tick.
    if (const auto it = Timers().find(id); it != Timers().end()) {
        it->second->stop();
        it->second->deleteLater();
        Timers().erase(it);
    }
}

// Handles only the events already waiting; it does not block for more.
void ProcessEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

// close sends a close event as the close box does, so the window's handlers may still refuse it.
void PressCloseBox(Widget* window) { window->widget->close(); }

void DropFiles(Widget* mainWindow, const std::vector<std::string>& paths)
{
    QMimeData data;
    QList<QUrl> urls;
    for (const std::string& path : paths) {
        urls.push_back(QUrl::fromLocalFile(Shown(path)));
    }
    data.setUrls(urls);
    QWidget* window = mainWindow->widget;
    const QPointF centre(window->width() / 2.0, window->height() / 2.0);
    // Delivered at the centre of the main window itself. The drop follows only when the enter
    // event was accepted, as the platform does it.
    QDragEnterEvent enter(centre.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &enter);
    if (enter.isAccepted()) {
        QDropEvent drop(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &drop);
    }
}

void PressKey(Widget* widget, testing::Key key) { SendKey(widget->widget, key); }

void TypeText(Widget* widget, const std::string& text)
{
    // Each character is its own press and release; a non-letter goes with Key_unknown and only its
    // text.
    for (const QChar c : Shown(text)) {
        SendKey(widget->widget, KeyFor(c), c);
    }
}

int PressMnemonics(Widget* mainWindow, char letter, const std::string& then)
{
    auto* window = static_cast<QMainWindow*>(mainWindow->widget.data());
    // Alt and a letter go to the active window, whose menu bar takes them
    // as a shortcut before any control sees them.
    window->activateWindow();
    // Waits up to 100 passes of 10 ms each for the window to become active.
    for (int tries = 0; tries < 100 && QApplication::activeWindow() != window; ++tries) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // The text is the lowercase letter; KeyFor takes the key code from its uppercase form.
    const QChar typed = QChar::fromLatin1(letter).toLower();
    // The shortcut override goes first, as the window system delivers keys; a plain Alt key press
    // is sent only when nothing takes it as a shortcut.
    if (!qt_sendShortcutOverrideEvent(window, 0, KeyFor(typed), Qt::AltModifier, typed, false, 1)) {
        SendKey(window, KeyFor(typed), typed, Qt::AltModifier);
    }
    int opened = -1;
    if (const auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
        // The index of the open menu among the bar's actions, or -1 when no menu opened or it is
        // not one of the bar's.
        opened = static_cast<int>(window->menuBar()->actions().indexOf(menu->menuAction()));
    }
    for (const QChar c : Shown(then)) {
        // Each letter goes to whichever popup is up now, since an earlier letter may have opened a
        // submenu or closed the menu.
        if (QWidget* popup = QApplication::activePopupWidget()) {
            SendKey(popup, KeyFor(c), c);
        }
    }
    // As the user leaves a menu: Escape until it and the bar let go.
    for (int menus = 0; menus < 10 && QApplication::activePopupWidget() != nullptr; ++menus) {
        // Bounded to ten Escapes, so a popup that never closes cannot hang the test.
        SendKey(QApplication::activePopupWidget(), testing::Key::Escape);
    }
    // A menu bar left holding focus after the Alt press takes one more Escape to let go.
    if (QApplication::focusWidget() == window->menuBar()) {
        SendKey(window->menuBar(), testing::Key::Escape);
    }
    return opened;
}

void PressAccessKey(Widget* window, char letter)
{
    QWidget* top = window->widget;
    top->activateWindow();
    for (int tries = 0; tries < 100 && QApplication::activeWindow() != top; ++tries) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    const QChar typed = QChar::fromLatin1(letter).toLower();
    // Sent to the focused control, or to the window when none has focus, so shortcuts resolve in
    // that window.
    QWidget* target = top->focusWidget() != nullptr ? top->focusWidget() : top;
    if (!qt_sendShortcutOverrideEvent(target, 0, KeyFor(typed), Qt::AltModifier, typed, false, 1)) {
        SendKey(target, KeyFor(typed), typed, Qt::AltModifier);
    }
}

void Maximize(Widget* window) { window->widget->showMaximized(); }

void Grow(Widget* window, Size more)
{
    QWidget* top = window->widget;
    // Adds to the window's present size, whatever earlier growing or maximising gave it.
    top->resize(top->size() + QSize(more.width, more.height));
}

bool SaveImage(Widget* window, const std::string& pngPath)
{
    // grab renders the widget as it is drawn now; the result is false when the PNG cannot be
    // written.
    return window->widget->grab().save(Shown(pngPath), "PNG");
}

} // namespace tamberlin::ui::backend
