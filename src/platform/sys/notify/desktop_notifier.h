#pragma once
// Notifications through org.freedesktop.Notifications on the session bus.
// Calls go out one at a time, the latest wish kept while one is answered, so
// that a notification never doubles and a withdrawn one never stays.
#include "platform/sys/notifier.h"

#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <optional>

namespace lembrix::platform {

class DesktopNotifier : public QObject, public Notifier {
    Q_OBJECT
public:
    // The program's name, its icon's name and its desktop entry, as the
    // service shows and groups them.
    DesktopNotifier(QString appName, QString icon, QString desktopEntry);
    void notify(const QString& summary, const QString& body, const std::vector<Action>& actions,
                Urgency urgency) override;
    void withdraw() override;

private Q_SLOTS:
    void actionInvoked(uint id, const QString& key);
    void notificationClosed(uint id, uint reason);
    void activationToken(uint id, const QString& token);

private:
    struct Notice {
        QString summary;
        QString body;
        QStringList actions; // key, label, key, label...
        bool critical = false;
    };
    void sendWish();
    void close(uint id);

    QString appName_;
    QString icon_;
    QString desktopEntry_;
    bool listening_ = false;
    bool inFlight_ = false;
    // What should be on show once the call in flight is answered: a notice,
    // or none (withdrawn).
    bool wishPending_ = false;
    std::optional<Notice> wish_;
    uint id_ = 0; // the notification on show, 0 when none
};

} // namespace lembrix::platform
