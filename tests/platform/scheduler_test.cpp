#include "platform/sys/system_services.h"
#include "support/fake_platform.h"

#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

namespace lembrix::platform {
namespace {

// One-second timers that tick together tick in the order they were created,
// in production and on the manual clock alike.
TEST(SecondTimers, TickInTheOrderOfCreation) {
    QtScheduler real;
    testing::ManualClock clock;
    testing::ManualScheduler manual(clock);
    for (Scheduler* scheduler :
         {static_cast<Scheduler*>(&real), static_cast<Scheduler*>(&manual)}) {
        SCOPED_TRACE(scheduler == &real ? "production" : "manual");
        QStringList ticks;
        auto first = scheduler->createTimer(1000, false);
        auto second = scheduler->createTimer(1000, true);
        auto third = scheduler->createTimer(1000, true);
        first->onTimer = [&] { ticks << "1"; };
        second->onTimer = [&] { ticks << "2"; };
        third->onTimer = [&] { ticks << "3"; };
        first->setEnabled(true); // switched on last, still first in each second
        if (scheduler == &real) {
            QEventLoop loop;
            QTimer::singleShot(2300, &loop, &QEventLoop::quit);
            loop.exec();
        } else {
            manual.advance(2000);
            manual.skip(5000); // overdue after a suspend: all at once, same order
            manual.advance(0);
        }
        ASSERT_GE(ticks.size(), 6);
        for (int i = 0; i + 2 < ticks.size(); i += 3)
            EXPECT_EQ(ticks.mid(i, 3), QStringList({"1", "2", "3"})) << i;
        EXPECT_EQ(ticks.size() % 3, 0);
    }
}

} // namespace
} // namespace lembrix::platform
