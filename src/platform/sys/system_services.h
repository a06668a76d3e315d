#pragma once
// The production clock and timers.
#include "platform/sys/clock.h"
#include "platform/sys/scheduler.h"

#include <memory>

namespace lembrix::platform {

class SystemClock : public Clock {
public:
    QDateTime now() const override;
};

// QTimer-based. The 1000 ms timers share one QTimer that re-arms itself for
// just after the next wall-clock second, so their ticks follow the real second
// and come in the order the timers were created; a tick that comes late (a
// busy machine, a suspend) is delivered once and the next one realigns.
class SecondTicks;

class QtScheduler : public Scheduler {
public:
    std::unique_ptr<Timer> createTimer(int intervalMs, bool enabled) override;

private:
    std::shared_ptr<SecondTicks> secondTicks_;
};

} // namespace lembrix::platform
