#pragma once
// The alarm's decisions, apart from any widget, timer or table: which
// appointments fall due in a tick, which were announced already, which
// reminders wait for the dialog, and the snooze. The Alarm group gathers the
// facts (the clock, the appointments its cursor walks over, what the person
// answered) and carries out what these rules answer.
#include <QDateTime>
#include <QString>
#include <algorithm>
#include <deque>
#include <map>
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
struct Announcement {
    QDateTime due; // its day and time, as the wall clock reads them
    QString time;  // "hh:nn", as stored
    QString text;
    // The reminder ahead comes this many minutes before the due second; 0
    // for the reminder in the due second.
    int ahead = 0;
    // The reminders missed while the program was not running, listed in
    // `texto` (`due` the oldest's): how many; 0 for one appointment.
    int missed = 0;
    // The wall-clock moment it is announced for.
    QDateTime when() const { return due.addSecs(-60LL * ahead); }
    bool operator==(const Announcement&) const = default;
};

// The choices of the reminder ahead, in minutes; 0 is none.
inline constexpr int kLeadChoices[] = {0, 5, 10, 15, 30, 60};
// "1 minuto", "15 minutos".
QString minutesText(int minutes);

// The reminders missed while the program was not running, looked for at
// start: at most this far back, and at most this many listed by name.
inline constexpr int kMissedDays = 7;
inline constexpr int kMissedLines = 10;

// Whether keys may answer the reminder on show. One that comes up with the
// keyboard (a compositor that hands every new window the keyboard) takes no
// key until the keyboard has been quiet for a second since it appeared, so
// that words typed elsewhere across its second do not answer it; the person
// turning to it (a click, its notification) lets keys answer at once.
class KeyGuard {
public:
    static constexpr qint64 kQuietMs = 1000;
    // A reminder came up at `now` (milliseconds of the clock).
    void appeared(qint64 now);
    // A key reached the dialog: whether it answers. Until the person turns to
    // the reminder, only a key that answers a dialog and types no text
    // (`deliberate`: Return, Enter, Esc, Alt+O, Alt+S) may, once the keyboard
    // has been quiet for a second; any other key (a Space between words, a
    // letter) is typing meant for elsewhere, and the quiet second starts again.
    bool keyTyped(qint64 now, bool deliberate);
    // The person turned to it (a click, its notification): every key answers.
    void turnedTo() {
        waiting_ = false;
        turnedTo_ = true;
    }
    // Whether the quiet second has passed at `now`, until a key that is not
    // deliberate comes or the next reminder comes up. A clock set back ends
    // the wait.
    bool keysAnswer(qint64 now);

private:
    bool waiting_ = false;
    bool turnedTo_ = true;
    qint64 lastKey_ = 0; // or the moment it appeared
};

class AlarmRules {
public:
    // The program starts at `now`: an appointment of the present minute is
    // still to come, nothing due before it is announced.
    explicit AlarmRules(const QDateTime& now);

    // The reminder ahead, in minutes before the due second; 0 for none.
    void setLead(int minutes) { lead_ = std::max(0, minutes); }
    int lead() const { return lead_; }

    // The last second the alarm check covered: a later start announces what
    // fell due after it as missed.
    const QDateTime& watched() const { return previousTick_; }
    // At start, with the last second a previous run covered: the moment after
    // which what fell due before the present minute was missed, none when
    // nothing can have been (no previous run, a clock set back). No further
    // back than kMissedDays from `now`.
    std::optional<QDateTime> missedAfter(const std::optional<QDateTime>& watched,
                                         const QDateTime& now) const;
    // Whether an appointment at `due` fell in the missed range that starts after `after`.
    bool missed(const QDateTime& after, const QDateTime& due) const {
        return due > after && due <= previousTick_;
    }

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
    // Appointments of one moment are told apart by `name`, the time as stored.
    bool announce(const QDateTime& due, const QString& name = {});
    // Whether the next appointment (the walk's start) fell due since the
    // previous tick: the program is then restored and the search moves on.
    bool fellDue(const QDateTime& due) const { return due > previousTick_ && due <= present_; }
    void endTick() { previousTick_ = present_; }

    // Whether a walk for reminders ahead goes on to an appointment at `due`:
    // its reminder ahead is due by the present second.
    bool aheadReached(const QDateTime& due) const {
        return lead_ > 0 && due.addSecs(-60LL * lead_) <= present_;
    }
    // An appointment still to come whose reminder ahead is due: true when it
    // was not announced ahead yet in this run, and so is announced now. One
    // stored inside the lead time is announced at once; one already due
    // needs no reminder ahead.
    bool announceAhead(const QDateTime& due, const QString& name = {});

    // Reminders that fell due in one tick, oldest first, with the alarm on:
    // the first takes the dialog, the one it displaces and the rest wait.
    // A reminder ahead that shows or waits goes once its appointment is due.
    // Answers the reminder to beep for and show.
    std::optional<Announcement> fallDue(const std::vector<Announcement>& due);
    // The preview takes the dialog; a reminder on show waits.
    void previewShown();
    // The dialog was answered (OK, or a snooze accepted): the oldest waiting
    // reminder, if any, is the one to beep for and show.
    std::optional<Announcement> answered();
    // Snooze pressed with `onShow` in the dialog (its time and text), on the
    // reminder on show if any: refused while one is pending.
    bool snooze(const Announcement& onShow);
    // The snooze ran out: the snoozed reminder takes the dialog, and a
    // reminder on show waits. None when the dialog showed texts of no
    // reminder: `snoozedTexts` then has them.
    std::optional<Announcement> snoozeRunsOut();
    bool snoozePending() const { return snoozePending_; }
    // What the dialog showed when it was last snoozed.
    const Announcement& snoozedTexts() const { return snoozedTexts_; }

    // A reminder shown more than a minute after its due second says when it was.
    static bool late(const Announcement& announcement, const QDateTime& now);

    const std::optional<Announcement>& shown() const { return shown_; }
    const std::deque<Announcement>& waiting() const { return waiting_; }

private:
    void wait(const Announcement& announcement);
    // Drops the reminder ahead of the appointment that `due` announces.
    void supersede(const Announcement& due);
    void forgetBefore(const QDateTime& moment);

    // In wall-clock seconds: the second of the previous tick and of this one.
    QDateTime previousTick_;
    QDateTime present_;
    // The true moment of the previous tick, which tells a clock set back by
    // hand from the repeated hour at the end of summer time.
    qint64 previousInstant_ = 0;
    // Appointments announced in this run, as wall-clock moments, each with
    // the names of those of that moment.
    using Announced = std::map<QDateTime, std::set<QString>>;
    Announced announced_;
    Announced announcedAhead_;
    int lead_ = 0;
    std::optional<Announcement> shown_; // the reminder in the dialog
    std::deque<Announcement> waiting_;  // oldest first
    // The snoozed reminder; none when the dialog showed texts of no reminder.
    bool snoozePending_ = false;
    std::optional<Announcement> snoozed_;
    Announcement snoozedTexts_;
};

} // namespace lembrix::alarm
