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
// just after the next second of the wall clock, so their ticks follow the real
// second and come in the order the timers were created; a tick that comes late
// (a busy machine, a suspend) is delivered once and the next one realigns. The
// wall clock is the system's unless one is given.
class SecondTicks;

class QtScheduler : public Scheduler {
public:
    QtScheduler() : clock_(systemClock_) {}
    explicit QtScheduler(const Clock& wallClock) : clock_(wallClock) {}
    QtScheduler(const QtScheduler&) = delete;
    QtScheduler& operator=(const QtScheduler&) = delete;
    std::unique_ptr<Timer> createTimer(int intervalMs, bool enabled) override;

private:
    SystemClock systemClock_;
    const Clock& clock_;
    std::shared_ptr<SecondTicks> secondTicks_;
};

} // namespace lembrix::platform
