/*
 * Plays the desktop's tray for the program under test. It keeps the set of icons by window and id,
 * and answers each request as that set allows. Every request is logged with its outcome, while
 * posted messages are logged and then really delivered. Simulated mouse events depend on an
 * earlier accepted Add, which supplies the message number to post.
 */
#include "support/recording_shell.h"

#include "platform/sys/shell/message_window.h"

#include <algorithm>

namespace lembrix::testing {

using platform::NotifyMessage;

QString RecordingShell::Call::tip() const {
    // The tip sits in a fixed array: it ends at the first NUL, or fills the array if there is
    // none.
    const auto end = std::find(data.szTip.begin(), data.szTip.end(), '\0');
    return QString::fromLatin1(data.szTip.data(), end - data.szTip.begin());
}

bool RecordingShell::notifyIcon(NotifyMessage message, const platform::NotifyIconData& data) {
    const auto key = std::make_pair(data.hWnd, data.uID);
    // With refuse set, every request fails and leaves the icons untouched, but is still logged.
    bool accepted = !refuse;
    if (accepted) {
        switch (message) {
        case NotifyMessage::Add:
            // A second Add for the same window and id is refused, and the first callback message
            // stays.
            accepted = entries_.insert(key).second;
            if (accepted)
                callbacks_[data.hWnd] = data.uCallbackMessage;
            break;
        case NotifyMessage::Modify:
            accepted = entries_.count(key) == 1;
            break;
        case NotifyMessage::Delete:
            accepted = entries_.erase(key) == 1;
            break;
        }
    }
    calls.push_back({message, data, accepted});
    return accepted;
}

bool RecordingShell::postMessage(platform::WindowHandle window, quint32 message, quintptr wParam,
                                 qintptr lParam) {
    posts.push_back({window, message, wParam, lParam});
    return platform::postMessage(window, message, wParam, lParam);
}

void RecordingShell::mouse(platform::WindowHandle window, qintptr mouseMessage) {
    // Without an icon of id 0 for the window nothing is posted, and the lookup in callbacks_ is
    // not reached.
    if (holds(window))
        platform::postMessage(window, callbacks_.at(window), 0, mouseMessage);
}

void RecordingShell::setAvailable(bool available) {
    if (available == available_)
        return;
    // Stored before the callback, so a listener that asks sees the new state.
    available_ = available;
    if (onAvailabilityChanged)
        onAvailabilityChanged();
}

bool RecordingShell::holds(platform::WindowHandle window) const {
    return entries_.count({window, 0}) == 1;
}

// Refused requests count too.
int RecordingShell::count(NotifyMessage message) const {
    return static_cast<int>(std::count_if(calls.begin(), calls.end(),
                                          [&](const Call& c) { return c.message == message; }));
}

} // namespace lembrix::testing
