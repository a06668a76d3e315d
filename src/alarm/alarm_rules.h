#pragma once
// The alarm's decisions, apart from any widget, timer or table: which
// appointments fall due in a tick, which were announced already, which
// reminders wait for the dialog, and the snooze. The Alarm group gathers the
// facts (the clock, the appointments its cursor walks over, what the person
// answered) and carries out what these rules answer.
#include <QDateTime>
#include <QString>
#include <deque>
#include <optional>
#include <set>
#include <vector>

namespace lembrix::alarm {

// Appointments and ticks are compared as the wall clock reads, date and time
// of day together, whatever the zone's offset: summer time moves the clock,
// not the appointments. Marking them UTC only keeps Qt from shifting them.
QDateTime wallClock(const QDate& day, const QTime& time);
QDateTime wallClock(const QDateTime& local);
// The wall-clock second that `local` falls in.
QDateTime wholeSecond(const QDateTime& local);

// One appointment that fell due, as its reminder shows it.
struct Aviso {
    QDateTime due; // its day and time, as the wall clock reads them
    QString hora;  // "hh:nn", as stored
    QString texto;
    bool operator==(const Aviso&) const = default;
};

class AlarmRules {
public:
    // The program starts at `now`: an appointment of the present minute is
    // still to come, nothing due before it is announced.
    explicit AlarmRules(const QDateTime& now);

    // Where a search for the next appointment starts when it runs at `now`:
    // the last second the alarm check covered, while the tick that covers the
    // present second is still to come; none when the search may start now.
    std::optional<QDateTime> searchBehind(const QDateTime& now) const;

    // The alarm check of a tick at `now`. Answers true when the clock went
    // back: the next appointment is to be searched again before the check.
    // Set back by hand, the clock was ahead, so what it announced ahead of the
    // present is forgotten and rings again at its real time; summer time only
    // repeats the wall clock's hour, and nothing rings twice.
    bool beginTick(const QDateTime& now);
    // Whether the cursor's walk goes on to an appointment at `due`: it fell
    // due by the present second.
    bool reached(const QDateTime& due) const { return due <= present_; }
    // An appointment the walk passes: true when it fell due since the
    // previous tick and was not announced yet, and so is announced now.
    bool announce(const QDateTime& due);
    // Whether the next appointment (the walk's start) fell due since the
    // previous tick: the program is then restored and the search moves on.
    bool fellDue(const QDateTime& due) const { return due > previousTick_ && due <= present_; }
    void endTick() { previousTick_ = present_; }

    // Reminders that fell due in one tick, oldest first, with the alarm on:
    // the first takes the dialog, the one it displaces and the rest wait.
    // Answers the reminder to beep for and show.
    std::optional<Aviso> fallDue(const std::vector<Aviso>& due);
    // The preview takes the dialog; a reminder on show waits.
    void previewShown();
    // The dialog was answered (OK, or a snooze accepted): the oldest waiting
    // reminder, if any, is the one to beep for and show.
    std::optional<Aviso> answered();
    // Snooze pressed on the reminder on show: refused while one is pending.
    bool snooze();
    // The snooze ran out: the snoozed reminder takes the dialog, and a
    // reminder on show waits. None when the snooze kept no reminder.
    std::optional<Aviso> snoozeRunsOut();
    bool snoozePending() const { return snoozePending_; }

    // A reminder shown more than a minute after its due second says when it was.
    static bool late(const Aviso& aviso, const QDateTime& now);

    const std::optional<Aviso>& shown() const { return shown_; }
    const std::deque<Aviso>& waiting() const { return waiting_; }

private:
    void wait(const Aviso& aviso);
    void forgetBefore(const QDateTime& moment);

    // In wall-clock seconds: the second of the previous tick and of this one.
    QDateTime previousTick_;
    QDateTime present_;
    // The true moment of the previous tick, which tells a clock set back by
    // hand from the repeated hour at the end of summer time.
    qint64 previousInstant_ = 0;
    // Appointments announced in this run, as wall-clock moments.
    std::set<QDateTime> announced_;
    std::optional<Aviso> shown_; // the reminder in the dialog
    std::deque<Aviso> waiting_;  // oldest first
    // The snoozed reminder; none when the dialog showed texts of no reminder.
    bool snoozePending_ = false;
    std::optional<Aviso> snoozed_;
};

} // namespace lembrix::alarm
