#pragma once
// The notification area of the desktop: each entry is a QSystemTrayIcon, and
// its activations come back to the entry's window as callback posts carrying
// the button-up, double-click and right-button-up mouse messages.
//
// Qt speaks one of two protocols, chosen once per process: StatusNotifierItem
// over D-Bus when a host is registered with the watcher, else the XEmbed tray.
// A StatusNotifierItem host reports a left click as an activation and never a
// double click. Hosts come and go while the program runs (a panel that starts
// late or restarts): the area follows the watcher on the bus, or looks for an
// XEmbed tray every two seconds. Which protocol is asked once, on a worker,
// when the area is made; the first call that needs the answer waits for it.
// At start the entries may wait for the program's window to paint first.
#include "platform/sys/shell/notification_area.h"

#include <QTimer>
#include <future>
#include <map>
#include <memory>
#include <utility>

class QDBusServiceWatcher;
class QMenu;
class QSystemTrayIcon;
class QWidget;

namespace lembrix::platform {

class SystemTrayArea : public NotificationArea {
public:
    SystemTrayArea();
    ~SystemTrayArea() override;

    bool notifyIcon(NotifyMessage message, const NotifyIconData& data) override;
    bool postMessage(WindowHandle window, quint32 message, quintptr wParam,
                     qintptr lParam) override;
    QPoint cursorPos() const override;
    bool available() const override;
    bool reportsDoubleClicks() const override;
    // A StatusNotifierItem host shows an item's menu by itself and reports no
    // right click: the entries give it this one to show.
    void setHostMenu(QMenu* menu);
    // Puts no entry on the desktop for now (at most a second): the program's
    // window shows first, its icon a moment after. What the calls answer
    // stays the same.
    void holdEntries();
    // Ends the hold once `window` has been painted for the first time.
    void showEntriesAfterFirstPaintOf(QWidget* window);

    // Whether a StatusNotifierItem host is registered on the session bus now.
    static bool statusNotifierHostRegistered();

    // The desktop's icon of an entry; nullptr when there is no such entry.
    QSystemTrayIcon* trayIcon(WindowHandle window, quint32 id) const;

private:
    struct Entry;
    void apply(Entry& entry, const NotifyIconData& data);
    void putOnDesktop(Entry& entry);
    // The answers and what follows them are settled at the first need.
    void settle() const;
    void follow() const;
    // Shows the entries held back until the window's first paint.
    void release();
    void setAvailable(bool now) const;
    std::map<std::pair<WindowHandle, quint32>, std::unique_ptr<Entry>> entries_;
    mutable std::future<bool> statusNotifierProbe_;
    mutable bool statusNotifier_ = false;
    mutable bool available_ = false;
    mutable QTimer watch_;
    mutable std::unique_ptr<QDBusServiceWatcher> watcher_;
    QMenu* hostMenu_ = nullptr; // owned elsewhere
    bool held_ = false;
    QTimer releaseLatest_;
    std::unique_ptr<QObject> paintWatch_;
};

} // namespace lembrix::platform
