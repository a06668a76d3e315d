// The production timers and notification area on a real event loop.
#include "platform/sys/shell/icon.h"
#include "platform/sys/shell/message_window.h"
#include "platform/sys/shell/system_tray_area.h"
#include "platform/sys/system_services.h"
#include "platform/ui/message_boxes.h"

#include <QApplication>
#include <QEventLoop>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>
#include <vector>

namespace lembrix::platform {
namespace {

// The system's clock, set back by `lagMs` when the test says so: what a wall
// clock slewed against the timers' monotonic clock looks like.
struct LaggingClock : Clock {
    QDateTime now() const override { return QDateTime::currentDateTime().addMSecs(-lagMs); }
    qint64 ms() const { return now().toMSecsSinceEpoch(); }
    int lagMs = 0;
};

// Runs the event loop until `done` or a generous limit; false at the limit.
bool runUntil(const std::function<bool()>& done, int limitMs = 20000) {
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done())
            loop.quit();
    });
    poll.start(5);
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

TEST(SystemTimer, OneSecondTicksComeInEachNewSecondAndNeverBeforeIt) {
    LaggingClock clock;
    QtScheduler scheduler(clock);
    const qint64 firstSecond = (clock.ms() / 1000 + 1) * 1000;
    auto timer = scheduler.createTimer(1000, true);
    // Set back after the timer aimed at its first second: the tick that comes
    // at the boundary by the timer's own clock finds the wall clock short of
    // it, and waits for it.
    clock.lagMs = 40;
    std::vector<qint64> ticks; // the wall clock in each tick
    timer->onTimer = [&] { ticks.push_back(clock.ms()); };
    ASSERT_TRUE(runUntil([&] { return ticks.size() >= 3; }));
    timer->setEnabled(false);
    EXPECT_GE(ticks[0], firstSecond) << "the first tick came before its second";
    for (size_t i = 1; i < ticks.size(); ++i)
        EXPECT_GT(ticks[i] / 1000, ticks[i - 1] / 1000) << "two ticks in one second";
}

// A tick whose handler opens a modal box: the ticks go on while it is open.
TEST(SystemTimer, TicksGoOnWhileTheHandlerHoldsAModalBox) {
    QtScheduler scheduler;
    MessageBoxes boxes("Teste");
    auto timer = scheduler.createTimer(50, true);
    int ticks = 0, ticksWhileOpen = 0;
    bool boxClosed = false;
    timer->onTimer = [&] {
        ++ticks;
        if (ticks == 1) {
            boxes.message("Aberta"); // returns once the box is closed
            boxClosed = true;
        } else if (QWidget* box = QApplication::activeModalWidget()) {
            if (++ticksWhileOpen == 3)
                box->close();
        }
    };
    ASSERT_TRUE(runUntil([&] { return boxClosed; }));
    timer->setEnabled(false);
    EXPECT_EQ(ticksWhileOpen, 3);
}

// Start-up lends the application the windows' font while it builds them and
// may show a box meanwhile: the boxes keep the font the application had when
// they were made, the desktop's.
TEST(MessageBoxesTest, BoxesKeepTheFontOfWhenTheyWereMade) {
    const QFont desktop = QApplication::font();
    MessageBoxes boxes("Teste");
    QFont lent("Liberation Serif");
    lent.setPixelSize(23);
    QApplication::setFont(lent);
    QFont seen;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            seen = box->font();
            box->close();
        }
    });
    poll.start(10);
    boxes.message("Aberta");
    QApplication::setFont(desktop);
    EXPECT_EQ(seen.family(), desktop.family());
    EXPECT_NE(seen.pixelSize(), 23);
}

// A box opened over the reminder, which stays on top, stays on top as well;
// with no such window on screen it is an ordinary window.
TEST(MessageBoxesTest, ABoxOverAWindowThatStaysOnTopStaysOnTopToo) {
    MessageBoxes boxes("Teste");
    const auto onTopWhenShown = [&] {
        bool onTop = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (QWidget* box = QApplication::activeModalWidget()) {
                onTop = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
                box->close();
            }
        });
        poll.start(10);
        boxes.message("Aberta");
        return onTop;
    };
    EXPECT_FALSE(onTopWhenShown());
    QWidget reminder(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint);
    reminder.show();
    EXPECT_TRUE(onTopWhenShown());
    reminder.hide();
    EXPECT_FALSE(onTopWhenShown());
}

// Each way Qt reports a click on the icon reaches the entry's window as the
// callback message, the entry's id and the mouse message of that click.
TEST(SystemTrayArea, EachActivationReachesTheWindowAsItsMouseMessage) {
    struct Post {
        quint32 message;
        quintptr wParam;
        qintptr lParam;
    };
    std::vector<Post> posts;
    MessageWindow window([&](quint32 message, quintptr wParam, qintptr lParam) {
        posts.push_back({message, wParam, lParam});
        return qintptr(0);
    });
    SystemTrayArea area;
    NotifyIconData data;
    data.cbSize = NotifyIconData::Size;
    data.hWnd = window.handle();
    data.uID = 3;
    data.uFlags = notify::Message;
    data.uCallbackMessage = message::User + 1;
    ASSERT_TRUE(area.notifyIcon(NotifyMessage::Add, data));
    QSystemTrayIcon* icon = area.trayIcon(window.handle(), 3);
    ASSERT_NE(icon, nullptr);

    const struct {
        QSystemTrayIcon::ActivationReason reason;
        qintptr mouse;
    } cases[] = {
        {QSystemTrayIcon::Trigger, message::LeftButtonUp},
        {QSystemTrayIcon::DoubleClick, message::LeftButtonDoubleClick},
        {QSystemTrayIcon::Context, message::RightButtonUp},
        {QSystemTrayIcon::MiddleClick, message::MiddleButtonUp},
        {QSystemTrayIcon::Unknown, message::MouseMove},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.reason));
        posts.clear();
        Q_EMIT icon->activated(c.reason);
        EXPECT_TRUE(posts.empty()) << "delivered at once instead of through the queue";
        QCoreApplication::sendPostedEvents();
        ASSERT_EQ(posts.size(), 1u);
        EXPECT_EQ(posts[0].message, message::User + 1);
        EXPECT_EQ(posts[0].wParam, 3u);
        EXPECT_EQ(posts[0].lParam, c.mouse);
    }

    // Once the entry is gone, a late activation reaches nobody.
    EXPECT_TRUE(area.notifyIcon(NotifyMessage::Delete, data));
    EXPECT_EQ(area.trayIcon(window.handle(), 3), nullptr);
    posts.clear();
    Q_EMIT icon->activated(QSystemTrayIcon::DoubleClick);
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(posts.empty());
}

// Held at start, an entry is made and answers at once, and goes on the
// desktop only once the window has painted, or after a while without that.
TEST(SystemTrayArea, HeldEntriesShowAfterTheWindowsFirstPaint) {
    Icon icon;
    icon.loadFromFile(":/tray/normal.argb");
    MessageWindow window([](quint32, quintptr, qintptr) { return qintptr(0); });
    NotifyIconData data;
    data.cbSize = NotifyIconData::Size;
    data.hWnd = window.handle();
    data.uFlags = notify::Icon;
    data.hIcon = icon.handle();

    for (const bool painted : {true, false}) {
        SCOPED_TRACE(painted ? "painted" : "never painted");
        SystemTrayArea area;
        area.holdEntries();
        ASSERT_TRUE(area.notifyIcon(NotifyMessage::Add, data));
        EXPECT_FALSE(area.notifyIcon(NotifyMessage::Add, data)); // the same entry twice
        QSystemTrayIcon* entry = area.trayIcon(window.handle(), data.uID);
        ASSERT_NE(entry, nullptr);
        QWidget form;
        form.resize(100, 50);
        area.showEntriesAfterFirstPaintOf(&form);
        QCoreApplication::processEvents();
        EXPECT_FALSE(entry->isVisible()) << "on the desktop before the window";
        if (painted) {
            form.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
            ASSERT_TRUE(runUntil([&] { return entry->isVisible(); }, 500));
        } else {
            ASSERT_TRUE(runUntil([&] { return entry->isVisible(); }, 5000));
        }
    }
}

} // namespace
} // namespace lembrix::platform
