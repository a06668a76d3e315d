#include "platform/ui/application.h"

#include "platform/errors.h"
#include "platform/ui/hints.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace lembrix::platform {

namespace {
// The longest a restored window waits for the window manager before it
// takes the keyboard again.
constexpr auto kRestoreWithoutKeyboard = std::chrono::seconds(2);

// A window manager hands the keyboard to a window it brings back from the
// minimised state, and whatever the person types elsewhere would land in it.
// The window refuses the keyboard until the window manager has shown it (or
// a moment later, should that never be told); a click or Alt+Tab then gives
// it the keyboard as always.
class KeyboardRefused : public QObject {
public:
    explicit KeyboardRefused(QWindow* window) : QObject(window), window_(window) {
        if (window->flags().testFlag(Qt::WindowDoesNotAcceptFocus)) {
            deleteLater(); // it refuses the keyboard anyway
            return;
        }
        window->setFlag(Qt::WindowDoesNotAcceptFocus, true);
        window->installEventFilter(this);
        QTimer::singleShot(kRestoreWithoutKeyboard, this, [this] { acceptKeyboard(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::Expose && window_->isExposed())
            acceptKeyboard();
        return QObject::eventFilter(watched, event);
    }

private:
    void acceptKeyboard() {
        if (done_)
            return;
        done_ = true;
        window_->removeEventFilter(this);
        window_->setFlag(Qt::WindowDoesNotAcceptFocus, false);
        deleteLater();
    }

    QWindow* window_;
    bool done_ = false;
};
} // namespace

Application::Application(Dialogs& dialogs, QObject* parent) : QObject(parent), dialogs_(dialogs) {
    if (qApp)
        qApp->installEventFilter(this);
}

Application::~Application() {
    if (busyPointer_)
        QApplication::restoreOverrideCursor();
}

QString Application::stopBoxText(const QString& message) {
    if (!message.isEmpty() && message.back() > QChar('.'))
        return message + '.';
    return message;
}

void Application::handleException(const std::exception_ptr& failure) noexcept {
    try {
        if (onException) {
            onException(failure);
            return;
        }
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            dialogs_.stop(stopBoxText(QString::fromUtf8(e.what())));
        } catch (...) {
            dialogs_.stop(stopBoxText("Erro desconhecido"));
        }
    } catch (...) {
        // The error hook itself failed; there is nowhere left to report it.
    }
}

void Application::setCurrentHint(const QString& fullHint) {
    const QString hint = longHint(fullHint);
    if (hint == hint_)
        return;
    hint_ = hint;
    // A pointer that has not moved since a box closed points at nothing new:
    // the status bar keeps what the focus wrote there.
    if (onHint && !boxClosed_)
        guard([&] { onHint(hint_); });
}

void Application::watchMenu(QMenu* menu) {
    connect(menu, &QMenu::hovered, this, [this](QAction* item) { setCurrentHint(hintOf(item)); });
}

void Application::setBusy(bool busy) {
    if (busy == busy_)
        return;
    busy_ = busy;
    if (busy) {
        // No pointer changes on screen before events are handled again, so the
        // hourglass goes up then, if still busy. A spell that ends first, as
        // start-up's does, loads no cursor theme.
        QTimer::singleShot(0, this, [this] {
            if (busy_ && !busyPointer_) {
                busyPointer_ = true;
                QApplication::setOverrideCursor(Qt::WaitCursor);
            }
        });
    } else if (busyPointer_) {
        busyPointer_ = false;
        QApplication::restoreOverrideCursor();
    }
}

void Application::restore(QWidget* mainWindow) {
    if (!mainWindow || !mainWindow->isMinimized())
        return;
    if (QWindow* window = mainWindow->windowHandle())
        new KeyboardRefused(window);
    mainWindow->setWindowState(mainWindow->windowState() & ~Qt::WindowMinimized);
}

bool Application::eventFilter(QObject* watched, QEvent* event) {
    // The control under the pointer decides the current hint; a control
    // without one lends its parent's. Enter events come outermost first, so
    // the innermost control has the last word; leaving a control hands the
    // hint back to its parent.
    auto* widget = qobject_cast<QWidget*>(watched);
    // A box that closes uncovers the window under the pointer: the enter
    // events that follow are no pointing, until the pointer moves again.
    if (event->type() == QEvent::MouseMove)
        boxClosed_ = false;
    else if (event->type() == QEvent::Hide && widget && widget->isWindow() && widget->isModal())
        boxClosed_ = true;
    if (widget && widget->isWindow() == false && qobject_cast<QMenu*>(widget) == nullptr) {
        if (event->type() == QEvent::Enter)
            setCurrentHint(hintOf(widget));
        else if (event->type() == QEvent::Leave)
            setCurrentHint(hintOf(widget->parentWidget()));
    } else if (widget && widget->isWindow() && event->type() == QEvent::Leave &&
               qobject_cast<QMenu*>(widget) == nullptr) {
        setCurrentHint(QString());
    }
    return QObject::eventFilter(watched, event);
}

} // namespace lembrix::platform
