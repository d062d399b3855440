// Answers the modal windows a command opens, in the order a test expects
// them, as a user would. A window that was not expected is closed and
// recorded, and a test whose windows never come fails after a while instead
// of hanging.
#pragma once

#include <deque>
#include <functional>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QStringList>
#include <QTimer>

class ModalDriver : public QObject {
public:
    using Answer = std::function<void(QWidget* window)>;

    // Only the newest driver answers, so that an older one still in scope
    // does not take the windows meant for this one.
    ModalDriver() : previous_(current_)
    {
        current_ = this;
        timer_.setInterval(5);
        connect(&timer_, &QTimer::timeout, this, &ModalDriver::Poll);
        timer_.start();
        clock_.start();
    }

    ~ModalDriver() { current_ = previous_; }
    ModalDriver(const ModalDriver&) = delete;
    ModalDriver& operator=(const ModalDriver&) = delete;

    // The next modal window must be the one with this object name (or, for a
    // message box, this title); answer acts on it and should close it.
    void Expect(const QString& name, Answer answer) { expected_.push_back({name, std::move(answer)}); }

    // What went wrong, empty when every expected window came and no other.
    QStringList Problems() const
    {
        QStringList problems = problems_;
        for (const auto& step : expected_) {
            problems << QStringLiteral("never shown: ") + step.name;
        }
        return problems;
    }

private:
    struct Step {
        QString name;
        Answer answer;
    };

    void Poll()
    {
        if (current_ != this) {
            return;
        }
        QWidget* window = QApplication::activeModalWidget();
        if (window == nullptr || window == handling_ || !window->isVisible()) {
            if (clock_.elapsed() > 20000 && window != nullptr) {
                problems_ << QStringLiteral("gave up waiting; closing ") + window->objectName();
                Close(window);
            }
            return;
        }
        handling_ = window;
        const QString name = window->objectName().isEmpty() ? window->windowTitle() : window->objectName();
        if (expected_.empty() || expected_.front().name != name) {
            problems_ << QStringLiteral("unexpected window: ") + name;
            Close(window);
        } else {
            Step step = std::move(expected_.front());
            expected_.pop_front();
            step.answer(window);
        }
        handling_ = nullptr;
    }

    static void Close(QWidget* window)
    {
        if (auto* dialog = qobject_cast<QDialog*>(window)) {
            dialog->reject();
        } else {
            window->close();
        }
    }

    QTimer timer_;
    QElapsedTimer clock_;
    std::deque<Step> expected_;
    QStringList problems_;
    QWidget* handling_ = nullptr;
    ModalDriver* previous_;
    static inline ModalDriver* current_ = nullptr;
};
