// The notifier speaks org.freedesktop.Notifications on a session bus of the
// test's own (dbus-daemon), to a recording service on that bus: a critical
// notice goes out critical, resident and never expiring; a withdrawn one is
// closed by its id.
#include "platform/sys/notify/desktop_notifier.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

namespace lembrix::platform {
namespace {

const QString kService = "org.freedesktop.Notifications";
const QString kPath = "/org/freedesktop/Notifications";

// Answers Notify with an id and records every call.
class RecordingService : public QDBusVirtualObject {
public:
    explicit RecordingService(QDBusConnection bus) : bus_(std::move(bus)) {}
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        calls.push_back(message);
        if (message.member() == "Notify")
            connection.send(message.createReply(QVariant::fromValue(uint(41))));
        else
            connection.send(message.createReply());
        return true;
    }
    QString introspect(const QString&) const override { return {}; }
    std::vector<QDBusMessage> calls;

private:
    QDBusConnection bus_;
};

class DesktopNotifierTest : public ::testing::Test {
protected:
    void SetUp() override {
        daemon_.start("dbus-daemon", {"--session", "--nofork", "--print-address"});
        ASSERT_TRUE(daemon_.waitForStarted()) << "dbus-daemon (Debian package dbus-daemon)";
        ASSERT_TRUE(daemon_.waitForReadyRead(10000));
        const QString address = QString::fromUtf8(daemon_.readLine()).trimmed();
        // The notifier takes the session bus: this one, named before first use.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
        bus_ = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(address, "notification-service"));
        ASSERT_TRUE(bus_->isConnected());
        service_ = std::make_unique<RecordingService>(*bus_);
        ASSERT_TRUE(bus_->registerVirtualObject(kPath, service_.get()));
        ASSERT_TRUE(bus_->registerService(kService));
    }
    void TearDown() override {
        QDBusConnection::disconnectFromBus("notification-service");
        daemon_.kill();
        daemon_.waitForFinished();
    }
    // The calls of `member` the service has had, once there are `count`.
    std::vector<QDBusMessage> calls(const QString& member, size_t count) {
        std::vector<QDBusMessage> found;
        (void)QTest::qWaitFor([&] {
            found.clear();
            for (const QDBusMessage& m : service_->calls)
                if (m.member() == member)
                    found.push_back(m);
            return found.size() >= count;
        });
        return found;
    }

    QProcess daemon_;
    std::unique_ptr<QDBusConnection> bus_;
    std::unique_ptr<RecordingService> service_;
};

TEST_F(DesktopNotifierTest, ACriticalNoticeStaysUntilWithdrawnAndIsClosedByItsId) {
    DesktopNotifier notifier("Nuvo's Lembrix", "lembrix", "org.example.lembrix");
    notifier.notify("Você tem o seguinte compromisso:", "14:30 Dentista <b>", {{"ok", "OK"}},
                    Notifier::Urgency::Critical);
    const auto notify = calls("Notify", 1);
    ASSERT_EQ(notify.size(), 1u);
    const QList<QVariant> args = notify[0].arguments();
    ASSERT_EQ(args.size(), 8);
    EXPECT_EQ(args[0].toString(), "Nuvo's Lembrix");
    EXPECT_EQ(args[3].toString(), "Você tem o seguinte compromisso:");
    EXPECT_EQ(args[4].toString(), "14:30 Dentista &lt;b&gt;");
    EXPECT_EQ(args[5].toStringList(), QStringList({"ok", "OK"}));
    const QVariantMap hints = qdbus_cast<QVariantMap>(args[6]);
    EXPECT_EQ(hints.value("urgency").toInt(), 2);
    EXPECT_TRUE(hints.value("resident").toBool());
    EXPECT_EQ(args[7].toInt(), 0); // never expires

    notifier.withdraw();
    const auto close = calls("CloseNotification", 1);
    ASSERT_EQ(close.size(), 1u);
    EXPECT_EQ(close[0].arguments().value(0).toUInt(), 41u);
}

} // namespace
} // namespace lembrix::platform
