#pragma once
// The notification area of the desktop: each entry is a QSystemTrayIcon, and
// its activations come back to the entry's window as callback posts carrying
// the button-up, double-click and right-button-up mouse messages.
#include "platform/sys/shell/notification_area.h"

#include <map>
#include <memory>
#include <utility>

class QSystemTrayIcon;

namespace lembrix::platform {

class SystemTrayArea : public NotificationArea {
public:
    SystemTrayArea();
    ~SystemTrayArea() override;

    bool notifyIcon(NotifyMessage message, const NotifyIconData& data) override;
    bool postMessage(WindowHandle window, quint32 message, quintptr wParam,
                     qintptr lParam) override;
    QPoint cursorPos() const override;

    // The desktop's icon of an entry; nullptr when there is no such entry.
    QSystemTrayIcon* trayIcon(WindowHandle window, quint32 id) const;

private:
    struct Entry;
    void apply(Entry& entry, const NotifyIconData& data);
    std::map<std::pair<WindowHandle, quint32>, std::unique_ptr<Entry>> entries_;
};

} // namespace lembrix::platform
