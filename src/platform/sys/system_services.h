#pragma once
// The production clock and timers.
#include "platform/sys/clock.h"
#include "platform/sys/scheduler.h"

namespace lembrix::platform {

class SystemClock : public Clock {
public:
    QDateTime now() const override;
};

// QTimer-based. A 1000 ms timer re-arms itself for just after the next
// second of the wall clock, so its ticks follow the real second; a tick that
// comes late (a busy machine, a suspend) is delivered once and the next one
// realigns. The wall clock is the system's unless one is given.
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
};

} // namespace lembrix::platform
