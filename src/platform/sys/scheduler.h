#pragma once
#include <functional>
#include <memory>

namespace lembrix::platform {

// A repeating timer on the user-interface thread. Switching it on while it is
// off starts a fresh count of its interval.
class Timer {
public:
    virtual ~Timer() = default;
    virtual void setEnabled(bool on) = 0;
    virtual bool enabled() const = 0;
    virtual int interval() const = 0;

    std::function<void()> onTimer;
};

class Scheduler {
public:
    virtual ~Scheduler() = default;
    // A timer of 1000 ms ticks just after each wall-clock second begins;
    // such timers ticking in the same second tick in the order of creation.
    virtual std::unique_ptr<Timer> createTimer(int intervalMs, bool enabled) = 0;
};

} // namespace lembrix::platform
