#include "platform/sys/shell/system_tray_area.h"

#include "platform/sys/shell/icon.h"
#include "platform/sys/shell/message_window.h"
#include "platform/ui/first_paint.h"

#include <QCursor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusServiceWatcher>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QWidget>
#include <algorithm>

namespace lembrix::platform {

struct SystemTrayArea::Entry {
    std::unique_ptr<QSystemTrayIcon> icon = std::make_unique<QSystemTrayIcon>();
    quint32 callbackMessage = 0;
};

namespace {

// The mouse message a callback carries for each kind of activation.
qintptr mouseMessage(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        return message::LeftButtonUp;
    case QSystemTrayIcon::DoubleClick:
        return message::LeftButtonDoubleClick;
    case QSystemTrayIcon::Context:
        return message::RightButtonUp;
    case QSystemTrayIcon::MiddleClick:
        return message::MiddleButtonUp;
    case QSystemTrayIcon::Unknown:
        break;
    }
    return message::MouseMove;
}

constexpr int kHostWatchMs = 2000;
constexpr int kLatestReleaseMs = 1000;

const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");

} // namespace

// The session bus may first have to be started for this process (no desktop
// session): the question goes to a worker at once, and the answer is taken at
// the first need, while the windows are built meanwhile.
SystemTrayArea::SystemTrayArea()
    : statusNotifierProbe_(std::async(std::launch::async, &statusNotifierHostRegistered)) {}

// Our answer is taken before Qt asks the same question, so both come to the
// same answer.
void SystemTrayArea::settle() const {
    if (!statusNotifierProbe_.valid())
        return; // its answer was taken
    statusNotifier_ = statusNotifierProbe_.get();
    available_ = QSystemTrayIcon::isSystemTrayAvailable();
    follow();
}

void SystemTrayArea::follow() const {
    if (statusNotifier_) {
        // The icons show while the watcher runs, and come back with it.
        watcher_ =
            std::make_unique<QDBusServiceWatcher>(kWatcher, QDBusConnection::sessionBus(),
                                                  QDBusServiceWatcher::WatchForRegistration |
                                                      QDBusServiceWatcher::WatchForUnregistration);
        QObject::connect(watcher_.get(), &QDBusServiceWatcher::serviceRegistered,
                         [this] { setAvailable(true); });
        QObject::connect(watcher_.get(), &QDBusServiceWatcher::serviceUnregistered,
                         [this] { setAvailable(false); });
        return;
    }
    // An XEmbed tray is the owner of a selection of the display: look now and then.
    watch_.setInterval(kHostWatchMs);
    QObject::connect(&watch_, &QTimer::timeout,
                     [this] { setAvailable(QSystemTrayIcon::isSystemTrayAvailable()); });
    watch_.start();
}

SystemTrayArea::~SystemTrayArea() = default;

bool SystemTrayArea::statusNotifierHostRegistered() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()->isServiceRegistered(kWatcher))
        return false;
    QDBusInterface watcher(kWatcher, QStringLiteral("/StatusNotifierWatcher"), kWatcher, bus);
    return watcher.isValid() && watcher.property("IsStatusNotifierHostRegistered").toBool();
}

bool SystemTrayArea::available() const {
    settle();
    return available_;
}

bool SystemTrayArea::reportsDoubleClicks() const {
    settle();
    return !statusNotifier_;
}

void SystemTrayArea::holdEntries() {
    if (held_)
        return;
    held_ = true;
    releaseLatest_.setSingleShot(true);
    QObject::connect(&releaseLatest_, &QTimer::timeout, [this] { release(); });
    releaseLatest_.start(kLatestReleaseMs);
}

void SystemTrayArea::showEntriesAfterFirstPaintOf(QWidget* window) {
    // Shown once the paint is done, through the event queue.
    if (held_)
        paintWatch_ = std::make_unique<FirstPaintWatch>(window, [this] {
            QMetaObject::invokeMethod(
                &releaseLatest_, [this] { release(); }, Qt::QueuedConnection);
        });
}

void SystemTrayArea::release() {
    if (!held_)
        return;
    held_ = false;
    releaseLatest_.stop();
    paintWatch_.reset();
    for (auto& [key, entry] : entries_)
        putOnDesktop(*entry);
}

// An entry shows from its first picture on; until then there is nothing to
// draw. Our answer is taken before Qt, showing it, asks the same question.
void SystemTrayArea::putOnDesktop(Entry& entry) {
    if (held_ || entry.icon->isVisible() || entry.icon->icon().isNull())
        return;
    settle();
    if (statusNotifier_ && hostMenu_)
        entry.icon->setContextMenu(hostMenu_);
    entry.icon->show();
}

void SystemTrayArea::setHostMenu(QMenu* menu) {
    hostMenu_ = menu;
    if (held_)
        return; // given to the entries when they are shown
    settle();
    if (!statusNotifier_)
        return;
    // A host reads the menu when the item registers: shown items register anew.
    for (auto& [key, entry] : entries_) {
        const bool shown = entry->icon->isVisible();
        if (shown)
            entry->icon->hide();
        entry->icon->setContextMenu(menu);
        if (shown)
            entry->icon->show();
    }
}

void SystemTrayArea::setAvailable(bool now) const {
    if (now == available_)
        return;
    available_ = now;
    if (onAvailabilityChanged)
        onAvailabilityChanged();
}

bool SystemTrayArea::notifyIcon(NotifyMessage message, const NotifyIconData& data) {
    const auto key = std::make_pair(data.hWnd, data.uID);
    auto it = entries_.find(key);
    switch (message) {
    case NotifyMessage::Add: {
        if (it != entries_.end())
            return false;
        auto entry = std::make_unique<Entry>();
        Entry* raw = entry.get();
        QObject::connect(raw->icon.get(), &QSystemTrayIcon::activated,
                         [this, raw, key](QSystemTrayIcon::ActivationReason reason) {
                             if (raw->callbackMessage != 0)
                                 postMessage(key.first, raw->callbackMessage, key.second,
                                             mouseMessage(reason));
                         });
        apply(*raw, data);
        putOnDesktop(*raw);
        entries_.emplace(key, std::move(entry));
        return true;
    }
    case NotifyMessage::Modify:
        if (it == entries_.end())
            return false;
        apply(*it->second, data);
        putOnDesktop(*it->second);
        return true;
    case NotifyMessage::Delete:
        if (it == entries_.end())
            return false;
        it->second->icon->disconnect();
        it->second->icon->hide();
        // The icon may be reporting an activation right now: let it finish first.
        it->second->icon.release()->deleteLater();
        entries_.erase(it);
        return true;
    }
    return false;
}

void SystemTrayArea::apply(Entry& entry, const NotifyIconData& data) {
    if (data.uFlags & notify::Message)
        entry.callbackMessage = data.uCallbackMessage;
    if (data.uFlags & notify::Icon)
        entry.icon->setIcon(Icon::fromHandle(data.hIcon));
    if (data.uFlags & notify::Tip) {
        const auto& tip = data.szTip;
        const auto length = std::find(tip.begin(), tip.end(), '\0') - tip.begin();
        entry.icon->setToolTip(QString::fromLatin1(tip.data(), length));
    }
}

bool SystemTrayArea::postMessage(WindowHandle window, quint32 message, quintptr wParam,
                                 qintptr lParam) {
    return platform::postMessage(window, message, wParam, lParam);
}

QPoint SystemTrayArea::cursorPos() const {
    return QCursor::pos();
}

QSystemTrayIcon* SystemTrayArea::trayIcon(WindowHandle window, quint32 id) const {
    const auto it = entries_.find(std::make_pair(window, id));
    return it == entries_.end() ? nullptr : it->second->icon.get();
}

} // namespace lembrix::platform
