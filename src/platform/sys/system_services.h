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
// wall-clock second, so its ticks follow the real second; a tick that comes
// late (a busy machine, a suspend) is delivered once and the next one realigns.
class QtScheduler : public Scheduler {
public:
    std::unique_ptr<Timer> createTimer(int intervalMs, bool enabled) override;
};

} // namespace lembrix::platform
