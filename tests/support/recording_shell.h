#pragma once
// A notification area that records every call with the data it carried, keeps
// its entries as the real one does, and delivers posts through the real queue.
#include "platform/sys/shell/notification_area.h"

#include <QString>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace lembrix::testing {

class RecordingShell : public platform::NotificationArea {
public:
    struct Call {
        platform::NotifyMessage message;
        platform::NotifyIconData data;
        bool accepted;
        QString tip() const; // szTip up to its zero
    };
    struct Post {
        platform::WindowHandle window;
        quint32 message;
        quintptr wParam;
        qintptr lParam;
    };

    bool notifyIcon(platform::NotifyMessage message, const platform::NotifyIconData& data) override;
    bool postMessage(platform::WindowHandle window, quint32 message, quintptr wParam,
                     qintptr lParam) override;
    QPoint cursorPos() const override { return cursor; }
    bool available() const override { return available_; }
    bool reportsDoubleClicks() const override { return doubleClicks; }

    // A host arriving or leaving; the area tells its listener on a change.
    void setAvailable(bool available);

    // The area reporting a mouse action on the entry of that window (when it
    // holds one), as a post of the entry's callback message.
    void mouse(platform::WindowHandle window, qintptr mouseMessage);
    bool holds(platform::WindowHandle window) const;
    int count(platform::NotifyMessage message) const;
    void clear() {
        calls.clear();
        posts.clear();
    }

    std::vector<Call> calls;
    std::vector<Post> posts;
    bool refuse = false; // answer every call with a refusal
    QPoint cursor{100, 200};
    bool doubleClicks = true; // false: a host that reports a left click only

private:
    bool available_ = true;
    std::set<std::pair<platform::WindowHandle, quint32>> entries_;
    std::map<platform::WindowHandle, quint32> callbacks_;
};

} // namespace lembrix::testing
