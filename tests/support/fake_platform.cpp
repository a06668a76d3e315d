/*
 * Drives timers and dialogs for tests without waiting for real time. The caller owns each timer,
 * while the scheduler keeps a plain pointer to its entry until the timer's destructor takes it
 * out, so the scheduler must outlive its timers. Moving the scheduler moves the shared clock:
 * advance goes from tick to tick and runs the callbacks, while skip leaves overdue ticks for the
 * next advance. The program under test reaches the same clock, scheduler and recorders through
 * FakePlatform's services.
 */
#include "support/fake_platform.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <limits>

namespace lembrix::testing {

// Owned and deleted by its ManualTimer; due counts only while enabled is true.
struct ManualScheduler::Entry {
    int interval;
    bool enabled = false;
    qint64 due = 0; // ms since epoch
    platform::Timer* timer;
};

namespace {
// Strictly later than ms: 1999 gives 2000, but 2000 gives 3000. Returning a whole second unchanged
// would make advance fire the same tick forever.
qint64 nextWholeSecond(qint64 ms) {
    return (ms / 1000 + 1) * 1000;
}
} // namespace

class ManualTimer : public platform::Timer {
public:
    ManualTimer(ManualScheduler& scheduler, ManualScheduler::Entry* entry)
        : scheduler_(scheduler), entry_(entry) {}
    ~ManualTimer() override {
        auto& list = scheduler_.timers_;
        list.erase(std::remove(list.begin(), list.end(), entry_), list.end());
        delete entry_;
    }
    // Switching on a timer that is already on does not restart its interval.
    void setEnabled(bool on) override {
        if (on == entry_->enabled)
            return;
        entry_->enabled = on;
        if (on)
            rearm(scheduler_.clock_.now().toMSecsSinceEpoch());
    }
    bool enabled() const override { return entry_->enabled; }
    int interval() const override { return entry_->interval; }

    void rearm(qint64 from) {
        entry_->due = entry_->interval == 1000 ? nextWholeSecond(from) : from + entry_->interval;
    }

private:
    ManualScheduler& scheduler_;
    ManualScheduler::Entry* entry_;
};

std::unique_ptr<platform::Timer> ManualScheduler::createTimer(int intervalMs, bool enabled) {
    // Starts switched off so that setEnabled below sees a change and sets due; an entry born
    // enabled would keep due at 0.
    auto* entry = new Entry{intervalMs, false, 0, nullptr};
    auto timer = std::make_unique<ManualTimer>(*this, entry);
    entry->timer = timer.get();
    timers_.push_back(entry);
    timer->setEnabled(enabled);
    return timer;
}

// The list is searched afresh for every tick, because a callback may create, switch or destroy
// timers. From 14:00:00, advance(2500) ticks a 1000 ms timer at 14:00:01 and 14:00:02 and leaves
// the clock at 14:00:02.500.
void ManualScheduler::advance(qint64 ms) {
    const qint64 target = clock_.now().toMSecsSinceEpoch() + ms;
    for (;;) {
        // Ticks due in the same millisecond come in the order the timers were
        // created, as the production scheduler delivers them.
        Entry* next = nullptr;
        for (Entry* e : timers_)
            if (e->enabled && e->due <= target && (next == nullptr || e->due < next->due))
                next = e;
        if (next == nullptr)
            break;
        // A callback may itself have moved the clock past this tick; the clock must not run
        // backwards.
        const qint64 now = std::max(next->due, clock_.now().toMSecsSinceEpoch());
        clock_.set(QDateTime::fromMSecsSinceEpoch(now));
        // Rearmed before the callback, so that the callback can switch the timer off or destroy it
        // and have that last.
        static_cast<ManualTimer*>(next->timer)->rearm(now);
        if (next->timer->onTimer)
            next->timer->onTimer();
    }
    clock_.set(QDateTime::fromMSecsSinceEpoch(target));
}

// A 1000 ms timer due at 14:00:01 when skip(5000) starts from 14:00:00 becomes due at 14:00:05:
// one tick there, then 14:00:06, with the four between lost.
void ManualScheduler::skip(qint64 ms) {
    const qint64 target = clock_.now().toMSecsSinceEpoch() + ms;
    clock_.set(QDateTime::fromMSecsSinceEpoch(target));
    // Overdue timers fire once, at the next advance, from this moment.
    for (Entry* e : timers_)
        if (e->enabled && e->due < target)
            e->due = target;
}

// Rearming matters most when the clock goes back: the old due times would leave the timers silent
// until the clock caught up.
void ManualScheduler::setNow(const QDateTime& moment) {
    clock_.set(moment);
    for (Entry* e : timers_)
        if (e->enabled)
            static_cast<ManualTimer*>(e->timer)->rearm(moment.toMSecsSinceEpoch());
}

void RecordingDialogs::open(const Box& box) {
    boxes.push_back(box);
    // A QPointer turns null if the window is destroyed while the focus changes hands, hence the
    // second check at the end.
    QPointer<QWidget> previous = QApplication::activeWindow();
    if (previous == nullptr)
        return;
    QWidget modal;
    modal.setWindowFlags(Qt::Dialog);
    modal.setWindowModality(Qt::ApplicationModal);
    modal.show();
    QApplication::setActiveWindow(&modal);
    modal.hide();
    if (previous)
        QApplication::setActiveWindow(previous);
}

namespace {
// The built-in settings with a long time format of the user's own, so that a
// test tells where the program uses it from where it uses "hh:nn:ss".
platform::FormatSettings testFormats() {
    platform::FormatSettings formats = platform::FormatSettings::brazilianPortuguese();
    formats.longTimeFormat = QStringLiteral("h:nn:ss");
    return formats;
}
} // namespace

// The services refer to this object's own members, which are declared before them and so already
// exist here. The state directory is only named, not created.
FakePlatform::FakePlatform(const QString& windowsDirectory)
    : services{clock,
               scheduler,
               dialogs,
               beeper,
               shell,
               testFormats(),
               windowsDirectory,
               &notifier,
               windowsDirectory + QStringLiteral("/state")} {}

} // namespace lembrix::testing
