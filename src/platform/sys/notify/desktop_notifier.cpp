/*
 * Shows one desktop notification over D-Bus without waiting for the service. notify() and
 * withdraw() record only the latest wish, and sendWish() carries it out with at most one Notify
 * call unanswered. The reply brings the id that later calls use to replace or close the
 * notification, and that the signal handlers compare with before they act.
 */
#include "platform/sys/notify/desktop_notifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <utility>

namespace lembrix::platform {

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
// Kept as uchar so that the hint travels as a D-Bus byte, the type the notification specification
// gives to urgency.
constexpr uchar kNormal = 1;
constexpr uchar kCritical = 2;
} // namespace

DesktopNotifier::DesktopNotifier(QString appName, QString icon, QString desktopEntry)
    : appName_(std::move(appName)), icon_(std::move(icon)), desktopEntry_(std::move(desktopEntry)) {
}

void DesktopNotifier::notify(const QString& summary, const QString& body,
                             const std::vector<Action>& actions, Urgency urgency) {
    // Services read the body as simple markup: the texts show as typed.
    Notice notice{summary, body.toHtmlEscaped(), {}, urgency == Urgency::Critical};
    // The service takes the actions as one flat list: key, label, key, label.
    for (const Action& a : actions)
        notice.actions << a.key << a.label;
    wish_ = notice;
    wishPending_ = true;
    sendWish();
}

void DesktopNotifier::withdraw() {
    // No wish while wishPending_ is set means "close"; if a Notify is unanswered, the closing
    // waits until its id is known.
    wish_.reset();
    wishPending_ = true;
    sendWish();
}

void DesktopNotifier::sendWish() {
    // Until the reply gives an id, a second Notify could not replace the first and would show
    // beside it. Three quick calls A, B and C therefore send A, then C once A is answered.
    if (inFlight_ || !wishPending_)
        return;
    wishPending_ = false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    if (!wish_) {
        // id_ becomes 0 before the close goes out, so late signals for the old notification no
        // longer match and the next notify() starts a new one.
        close(std::exchange(id_, 0u));
        return;
    }
    // Subscribed before the first Notify is sent, so that no signal about it is missed.
    if (!listening_) {
        bus.connect(kService, kPath, kService, QStringLiteral("ActionInvoked"), this,
                    SLOT(actionInvoked(uint, QString)));
        bus.connect(kService, kPath, kService, QStringLiteral("NotificationClosed"), this,
                    SLOT(notificationClosed(uint, uint)));
        bus.connect(kService, kPath, kService, QStringLiteral("ActivationToken"), this,
                    SLOT(activationToken(uint, QString)));
        listening_ = true;
    }
    // The id_ passed below replaces that notification, while 0 asks for a new one. An expiry of -1
    // leaves the time on show to the service.
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
    const QVariantMap hints{
        {QStringLiteral("urgency"), QVariant::fromValue(wish_->critical ? kCritical : kNormal)},
        {QStringLiteral("desktop-entry"), desktopEntry_},
        {QStringLiteral("resident"), wish_->critical},
        {QStringLiteral("category"), QStringLiteral("x-lembrix.reminder")},
    };
    // A critical one never expires: it stays until it is answered.
    call << appName_ << id_ << icon_ << wish_->summary << wish_->body << wish_->actions << hints
         << qint32(wish_->critical ? 0 : -1);
    inFlight_ = true;
    // The watcher belongs to this object, so a reply that comes after the notifier is destroyed
    // runs nothing.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        const QDBusPendingReply<uint> reply = *w;
        w->deleteLater();
        inFlight_ = false;
        // No service answered: the dialog alone reminds.
        if (!reply.isError())
            id_ = reply.value();
        // Sends what was asked for in the meantime; it must follow the update of id_, which that
        // call uses.
        sendWish();
    });
}

void DesktopNotifier::close(uint id) {
    if (id == 0)
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService,
                                                       QStringLiteral("CloseNotification"));
    call << id;
    QDBusConnection::sessionBus().asyncCall(call);
}

void DesktopNotifier::actionInvoked(uint id, const QString& key) {
    // Signals may concern other programs' notifications, and id_ is 0 when none of ours is known.
    if (id != 0 && id == id_ && onAction)
        onAction(key);
}

void DesktopNotifier::notificationClosed(uint id, uint /*reason*/) {
    if (id == id_)
        id_ = 0;
}

void DesktopNotifier::activationToken(uint id, const QString& token) {
    // Comes just before the action: the window that the action raises may
    // take the focus with it (Wayland's activation).
    if (id != 0 && id == id_)
        qputenv("XDG_ACTIVATION_TOKEN", token.toUtf8());
}

} // namespace lembrix::platform
