/*
 * Delivers numbered messages to window procedures through a map from handle to live window.
 * postMessage wraps the message in a Qt event that event() later unpacks, while sendMessage calls
 * the procedure directly. The map and the handle counter have no lock, so windows must be created,
 * destroyed and messaged from one thread.
 */
#include "platform/sys/shell/message_window.h"

#include <QCoreApplication>
#include <QEvent>
#include <unordered_map>

namespace lembrix::platform {

namespace {

std::unordered_map<WindowHandle, MessageWindow*>& windows() {
    static std::unordered_map<WindowHandle, MessageWindow*> all;
    return all;
}

WindowHandle nextHandle() {
    static WindowHandle last = 0;
    return ++last;
}

const QEvent::Type kMessageEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

struct MessageEvent : QEvent {
    MessageEvent(quint32 m, quintptr w, qintptr l)
        : QEvent(kMessageEvent), message(m), wParam(w), lParam(l) {}
    quint32 message;
    quintptr wParam;
    qintptr lParam;
};

MessageWindow* find(WindowHandle handle) {
    auto it = windows().find(handle);
    return it == windows().end() ? nullptr : it->second;
}

} // namespace

MessageWindow::MessageWindow(Procedure procedure)
    : procedure_(std::move(procedure)), handle_(nextHandle()) {
    windows().emplace(handle_, this);
}

MessageWindow::~MessageWindow() {
    windows().erase(handle_);
}

bool MessageWindow::event(QEvent* event) {
    if (event->type() != kMessageEvent)
        return QObject::event(event);
    const auto* m = static_cast<MessageEvent*>(event);
    // The result is dropped: whoever posted the message has long since gone on.
    procedure_(m->message, m->wParam, m->lParam);
    return true;
}

bool postMessage(WindowHandle window, quint32 message, quintptr wParam, qintptr lParam) {
    MessageWindow* target = find(window);
    if (target == nullptr)
        return false;
    // Qt's event queue takes ownership of the event and deletes it.
    QCoreApplication::postEvent(target, new MessageEvent(message, wParam, lParam));
    return true;
}

// Bypasses the queue, so a sent message overtakes those posted earlier and still waiting.
qintptr sendMessage(WindowHandle window, quint32 message, quintptr wParam, qintptr lParam) {
    MessageWindow* target = find(window);
    return target == nullptr ? 0 : target->procedure_(message, wParam, lParam);
}

qintptr defWindowProc(WindowHandle, quint32, quintptr, qintptr) {
    return 0;
}

} // namespace lembrix::platform
