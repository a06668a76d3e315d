#pragma once
// A platform on a virtual clock: timers tick only when the test advances time.
#include "platform/platform.h"
#include "support/recording_shell.h"

#include <QDateTime>
#include <QStringList>
#include <vector>

namespace lembrix::testing {

class ManualClock : public platform::Clock {
public:
    QDateTime now() const override { return now_; }
    void set(const QDateTime& moment) { now_ = moment; }

private:
    QDateTime now_ = QDateTime(QDate(2024, 3, 5), QTime(14, 0));
};

// Timers of 1000 ms tick at each whole second, as the production ones do just
// after it; others tick one interval after they were switched on. Ticks due
// in the same millisecond come in the order the timers were created.
class ManualScheduler : public platform::Scheduler {
public:
    explicit ManualScheduler(ManualClock& clock) : clock_(clock) {}
    std::unique_ptr<platform::Timer> createTimer(int intervalMs, bool enabled) override;

    // Moves the clock forward, firing every tick that falls due on the way, in order.
    void advance(qint64 ms);
    // Moves the clock forward without any tick (a suspend or a stalled loop);
    // each overdue timer ticks once at the next advance.
    void skip(qint64 ms);
    // Sets the clock to a moment and leaves the timers' phase to follow it.
    void setNow(const QDateTime& moment);

    struct Entry;

private:
    friend class ManualTimer;
    ManualClock& clock_;
    std::vector<Entry*> timers_;
};

// Records each box and, like a real modal box, takes the focus from the active
// window while it is open and gives it back when it closes; a notice takes
// nothing.
struct RecordingDialogs : platform::Dialogs {
    struct Box {
        enum Kind { Message, Error, Stop, Notice } kind;
        QString text;
    };
    void message(const QString& text) override { open({Box::Message, text}); }
    void error(const QString& text) override { open({Box::Error, text}); }
    void stop(const QString& text) override { open({Box::Stop, text}); }
    void notice(const QString& text) override { boxes.push_back({Box::Notice, text}); }
    std::vector<Box> boxes;

private:
    void open(const Box& box);
};

// Records what the program asks of the desktop's notifications; a test plays
// the person's choice of an action through onAction.
struct RecordingNotifier : platform::Notifier {
    struct Notice {
        QString summary;
        QString body;
        std::vector<Action> actions;
        Urgency urgency;
    };
    void notify(const QString& summary, const QString& body, const std::vector<Action>& actions,
                Urgency urgency) override {
        notices.push_back({summary, body, actions, urgency});
        shown = true;
    }
    void withdraw() override { shown = false; }
    std::vector<Notice> notices;
    bool shown = false;
};

struct RecordingBeeper : platform::Beeper {
    void beep() override { ++beeps; }
    int beeps = 0;
};

// Everything a window needs, on a virtual clock and a given Windows directory.
struct FakePlatform {
    explicit FakePlatform(const QString& windowsDirectory);
    ManualClock clock;
    ManualScheduler scheduler{clock};
    RecordingDialogs dialogs;
    RecordingBeeper beeper;
    RecordingShell shell;
    RecordingNotifier notifier;
    platform::Platform services;
};

} // namespace lembrix::testing
