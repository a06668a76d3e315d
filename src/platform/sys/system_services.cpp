#include "platform/sys/system_services.h"

#include <QDateTime>
#include <QTimer>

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

class QtTimer : public Timer {
public:
    QtTimer(int intervalMs, bool on) : interval_(intervalMs) {
        timer_.setSingleShot(true);
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] { fire(); });
        setEnabled(on);
    }

    void setEnabled(bool on) override {
        if (on == enabled_)
            return;
        enabled_ = on;
        if (on)
            arm();
        else
            timer_.stop();
    }
    bool enabled() const override { return enabled_; }
    int interval() const override { return interval_; }

private:
    bool aligned() const { return interval_ == 1000; }

    void arm() {
        int delay = interval_;
        if (aligned()) {
            const qint64 ms = QDateTime::currentMSecsSinceEpoch();
            boundary_ = (ms / 1000 + 1) * 1000;
            delay = int(boundary_ - ms) + kAlignSlackMs;
        }
        timer_.start(delay);
    }

    void fire() {
        if (!enabled_)
            return;
        if (aligned()) {
            const qint64 early = boundary_ - QDateTime::currentMSecsSinceEpoch();
            if (early > 0 && early <= kEarlyMs) {
                timer_.start(int(early) + kAlignSlackMs);
                return;
            }
        }
        // Re-arm before the handler runs: a modal box opened by the handler
        // must not stop the ticks.
        arm();
        if (onTimer)
            onTimer();
    }

    QTimer timer_;
    qint64 boundary_ = 0; // the second boundary the aligned tick aims at
    int interval_;
    bool enabled_ = false;
};

} // namespace

std::unique_ptr<Timer> QtScheduler::createTimer(int intervalMs, bool enabled) {
    return std::make_unique<QtTimer>(intervalMs, enabled);
}

} // namespace lembrix::platform
