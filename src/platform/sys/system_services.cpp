#include "platform/sys/system_services.h"

#include <QDateTime>
#include <QTimer>
#include <algorithm>
#include <vector>

namespace lembrix::platform {

QDateTime SystemClock::now() const {
    return QDateTime::currentDateTime();
}

namespace {

// How long after the second boundary an aligned tick is aimed at.
constexpr int kAlignSlackMs = 1;
// A tick that comes this little before the boundary it aimed at (the wall
// clock slewed against the timer's monotonic one) waits for the boundary.
constexpr qint64 kEarlyMs = 50;

} // namespace

// Drives every 1000 ms timer from one QTimer aimed just after each wall-clock
// second, so that timers ticking in the same second tick in the order they
// were created, never by chance.
class SecondTicks {
public:
    explicit SecondTicks(const Clock& wallClock) : clock_(wallClock) {
        timer_.setSingleShot(true);
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] { fire(); });
    }

    void add(Timer* t) { timers_.push_back(t); }
    void remove(Timer* t) { std::replace(timers_.begin(), timers_.end(), t, (Timer*)nullptr); }
    // A timer was switched on; the shared one runs while any is on.
    void started() {
        if (!timer_.isActive())
            arm();
    }

private:
    qint64 wallMs() const { return clock_.now().toMSecsSinceEpoch(); }

    void arm() {
        const qint64 ms = wallMs();
        boundary_ = (ms / 1000 + 1) * 1000;
        timer_.start(int(boundary_ - ms) + kAlignSlackMs);
    }

    void fire() {
        const qint64 early = boundary_ - wallMs();
        if (early > 0 && early <= kEarlyMs) {
            timer_.start(int(early) + kAlignSlackMs);
            return;
        }
        if (depth_ == 0)
            timers_.erase(std::remove(timers_.begin(), timers_.end(), nullptr), timers_.end());
        if (std::none_of(timers_.begin(), timers_.end(),
                         [](const Timer* t) { return t != nullptr && t->enabled(); }))
            return;
        // Re-arm before the handlers run: a modal box opened by one of them
        // must not stop the ticks. A timer gone meanwhile is skipped.
        arm();
        ++depth_;
        for (size_t i = 0; i < timers_.size(); ++i) {
            Timer* t = timers_[i];
            if (t != nullptr && t->enabled() && t->onTimer)
                t->onTimer();
        }
        --depth_;
    }

    const Clock& clock_;
    QTimer timer_;
    qint64 boundary_ = 0; // the second boundary the tick aims at
    int depth_ = 0;       // ticks being delivered (a modal box nests them)
    std::vector<Timer*> timers_;
};

namespace {

class AlignedTimer : public Timer {
public:
    AlignedTimer(std::shared_ptr<SecondTicks> ticks, bool on) : ticks_(std::move(ticks)) {
        ticks_->add(this);
        setEnabled(on);
    }
    ~AlignedTimer() override { ticks_->remove(this); }

    void setEnabled(bool on) override {
        enabled_ = on;
        if (on)
            ticks_->started();
    }
    bool enabled() const override { return enabled_; }
    int interval() const override { return 1000; }

private:
    std::shared_ptr<SecondTicks> ticks_;
    bool enabled_ = false;
};

class QtTimer : public Timer {
public:
    QtTimer(int intervalMs, bool on) : interval_(intervalMs) {
        timer_.setSingleShot(true);
        // A coarse timer may come some percent early: the snooze must not.
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] { fire(); });
        setEnabled(on);
    }

    void setEnabled(bool on) override {
        if (on == enabled_)
            return;
        enabled_ = on;
        if (on)
            timer_.start(interval_);
        else
            timer_.stop();
    }
    bool enabled() const override { return enabled_; }
    int interval() const override { return interval_; }

private:
    void fire() {
        if (!enabled_)
            return;
        timer_.start(interval_); // before the handler, as above
        if (onTimer)
            onTimer();
    }

    QTimer timer_;
    int interval_;
    bool enabled_ = false;
};

} // namespace

std::unique_ptr<Timer> QtScheduler::createTimer(int intervalMs, bool enabled) {
    if (intervalMs != 1000)
        return std::make_unique<QtTimer>(intervalMs, enabled);
    if (!secondTicks_)
        secondTicks_ = std::make_shared<SecondTicks>(clock_);
    return std::make_unique<AlignedTimer>(secondTicks_, enabled);
}

} // namespace lembrix::platform
