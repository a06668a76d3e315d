#pragma once
// Hidden windows that receive messages: posted ones through the event queue,
// in order, sent ones at once. Each window has a handle, unique for the run and
// never 0, by which messages find it.
#include "platform/sys/shell/notification_area.h"

#include <QObject>
#include <functional>

namespace lembrix::platform {

class MessageWindow : public QObject {
public:
    // The window procedure: the message, both parameters, and the result.
    using Procedure = std::function<qintptr(quint32 message, quintptr wParam, qintptr lParam)>;

    explicit MessageWindow(Procedure procedure);
    ~MessageWindow() override;
    MessageWindow(const MessageWindow&) = delete;
    MessageWindow& operator=(const MessageWindow&) = delete;

    WindowHandle handle() const { return handle_; }

protected:
    bool event(QEvent* event) override;

private:
    friend qintptr sendMessage(WindowHandle, quint32, quintptr, qintptr);
    Procedure procedure_;
    WindowHandle handle_;
};

// Queues the message for the window; false when no window has that handle.
// Messages still queued when the window goes are dropped with it.
bool postMessage(WindowHandle window, quint32 message, quintptr wParam, qintptr lParam);
// Runs the window's procedure now and gives its result; 0 for no such window.
qintptr sendMessage(WindowHandle window, quint32 message, quintptr wParam, qintptr lParam);
// What a hidden window does with a message it does not handle: nothing.
qintptr defWindowProc(WindowHandle window, quint32 message, quintptr wParam, qintptr lParam);

} // namespace lembrix::platform
