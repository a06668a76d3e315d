// The alarm's rules on random histories, through the Alarm group's own walks
// over a real table, without any window: the clock ticks, jumps ahead (a
// suspend) and is set back; appointments are stored and removed by the
// program and by another program, their times written in several forms
// ("9:05", "09:05", "09:05:30"); the person answers, snoozes and previews.
// Some histories start with what fell due while the program was closed, and
// half of them remind ahead of the due second as well. A map by moment is the
// oracle. LEMBRIX_ALARM_SEED=n replays one history.
#include "alarm/alarm_group.h"
#include "alarm/alarm_rules.h"
#include "platform/sys/formats.h"
#include "store/agenda.h"
#include "store/compromisso_table.h"

#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>
#include <QTimeZone>
#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>

namespace lembrix::alarm {
namespace {

constexpr int kSnoozeSeconds = 360;

struct ByDue {
    bool operator()(const Announcement& a, const Announcement& b) const {
        return std::tie(a.due, a.text, a.ahead, a.missed) <
               std::tie(b.due, b.text, b.ahead, b.missed);
    }
};
using Announcements = std::set<Announcement, ByDue>;

bool byWhen(const Announcement& a, const Announcement& b) {
    return a.when() < b.when();
}

std::string describe(const QDateTime& moment) {
    return moment.toString("d/M HH:mm:ss").toStdString();
}

// The minute that `moment` falls in.
QDateTime minuteOf(const QDateTime& moment) {
    return wallClock(moment.date(), QTime(moment.time().hour(), moment.time().minute()));
}

// One file for every history: each starts on an empty table. In memory
// where the machine offers it: every commit is durable, and a disk's syncs
// would take most of the time.
class Table {
public:
    Table()
        : dir_(QDir("/dev/shm").exists() ? "/dev/shm/lembrix-alarm-XXXXXX"
                                         : QDir::tempPath() + "/lembrix-alarm-XXXXXX") {
        EXPECT_TRUE(dir_.isValid());
        store::createCompromissoTable(dir_.path());
    }
    QString path() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
};

class History {
public:
    History(unsigned seed, const QString& tableDir)
        : rng_(seed),
          // Around 10:00, where "9:58" sorts after "10:01" as a text.
          clock_(QDate(2024, 3, 5), QTime(9, pick(45, 59), 0, pick(0, 999)), Qt::UTC),
          agenda_(tableDir, fs_), other_(tableDir, fs_), rules_(clock_),
          walks_(agenda_, rules_, fs_) {
        agenda_.open();
        other_.open();
        for (const auto& a : agenda_.all())
            agenda_.remove(a.slot);
        agenda_.noticeChangesElsewhere();
        const int leads[] = {0, 0, 2, 5, 10};
        lead_ = leads[pick(0, 4)];
        rules_.setLead(lead_);
        log << "lead " << lead_ << "\n";
        for (int i = pick(0, 6); i > 0; --i)
            store(false);
        previousSecond_ = minuteOf(wallNow()).addSecs(-1);
        walks_.recalculate(clock_, "hh:nn"); // at start
        if (pick(0, 2) == 0) {
            // A previous run watched until some minutes ago.
            const QDateTime watched = wallNow().addSecs(-pick(30, 600));
            log << "watched until " << describe(watched) << "\n";
            if (const auto after = rules_.missedAfter(watched, clock_)) {
                walks_.gatherMissed(*after);
                walks_.recalculate(clock_, "hh:nn");
                for (const auto& [due, row] : table_)
                    if (due > *after && due <= previousSecond_)
                        missedDue_.push_back(due);
            }
        }
    }

    // One random step; false (with `failure` set) when a rule was broken.
    bool step() {
        const int roll = pick(0, 99);
        if (roll < 55)
            tickAfter(1000 - clock_.time().msec() + pick(0, 50)); // the next second
        else if (roll < 60)
            tickAfter(qint64{pick(2, 900)} * 1000); // a suspend
        else if (roll < 63)
            setBack(pick(1, 1200));
        else if (roll < 70)
            store(pick(0, 1) == 0);
        else if (roll < 74)
            remove(pick(0, 1) == 0);
        else if (roll < 82)
            answer();
        else if (roll < 88)
            pressSnooze();
        else if (roll < 90)
            preview();
        else if (roll < 93)
            alarmOn_ = !alarmOn_;
        else
            clock_ = clock_.addMSecs(pick(1, 400)); // time passes between ticks
        return check();
    }

    // The person answers everything, snoozed ones included: none is left.
    bool drain() {
        for (int i = 0; i < 1000 && (rules_.shown() || previewOpen_ || rules_.snoozePending());
             ++i) {
            if (rules_.shown() || previewOpen_)
                answer();
            else
                runSnoozeOut();
            if (!check())
                return false;
        }
        if (!unanswered_.empty())
            return fail("reminders never shown: " + std::to_string(unanswered_.size()));
        return true;
    }

    std::string failure;
    std::ostringstream log;

private:
    struct Row {
        QString hora; // as stored
        QString texto;
    };
    using Named = std::pair<QDateTime, QString>;

    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }

    QDateTime wallNow() const { return wholeSecond(clock_); }

    // Appointments fall on whole minutes around the present, or half a
    // minute past one when their time is stored with seconds.
    QDateTime someMoment(bool& withSeconds) {
        const QDateTime minute = minuteOf(wallNow()).addSecs(60LL * pick(-3, 12 + lead_));
        withSeconds = pick(0, 2) == 0;
        return withSeconds && pick(0, 1) == 0 ? minute.addSecs(30) : minute;
    }
    // The time as another program may have written it: "9:05" or "09:05",
    // "09:05:30" with its seconds.
    QString horaOf(const QDateTime& due, bool withSeconds) {
        const QTime t = due.time();
        if (withSeconds)
            return t.toString("HH:mm:ss");
        return pick(0, 1) == 0 ? t.toString("H:mm") : t.toString("HH:mm");
    }

    void store(bool elsewhere) {
        bool withSeconds = false;
        const QDateTime due = someMoment(withSeconds);
        store::Agenda& by = elsewhere ? other_ : agenda_;
        if (const auto old = table_.find(due); old != table_.end())
            by.remove({due.date(), old->second.hora});
        const Row row{horaOf(due, withSeconds), QString("c%1").arg(++stored_)};
        by.put({{due.date(), row.hora}, {}, row.texto, {}});
        table_[due] = row;
        log << "store " << row.hora.toStdString() << (elsewhere ? " elsewhere\n" : "\n");
        afterChange(elsewhere);
    }
    void remove(bool elsewhere) {
        if (table_.empty())
            return;
        auto it = table_.begin();
        std::advance(it, pick(0, int(table_.size()) - 1));
        log << "remove " << it->second.hora.toStdString() << "\n";
        (elsewhere ? other_ : agenda_).remove({it->first.date(), it->second.hora});
        table_.erase(it);
        afterChange(elsewhere);
    }
    // A save of our own searches again at once; one by another program is
    // noticed at the next tick, before the alarm check.
    void afterChange(bool elsewhere) {
        if (!elsewhere)
            walks_.recalculate(clock_, "hh:nn:ss");
    }

    void setBack(int seconds) {
        clock_ = clock_.addSecs(-seconds);
        log << "set back to " << describe(clock_) << "\n";
    }

    void tickAfter(qint64 ms) {
        clock_ = clock_.addMSecs(ms);
        if (snoozeLeft_ > 0) {
            snoozeLeft_ -= int(std::max<qint64>(1, ms / 1000));
            if (snoozeLeft_ <= 0)
                runSnoozeOut();
        }
        tick();
    }

    // The Alarm group's tick, with the oracle's expectations beside it.
    void tick() {
        log << "tick " << describe(clock_) << "\n";
        if (agenda_.noticeChangesElsewhere())
            walks_.recalculate(clock_, "hh:nn:ss");
        const QDateTime present = wallNow();
        if (present < previousSecond_) {
            // Set back: what was announced ahead of the present was announced
            // before its time, and rings again.
            previousSecond_ = present.addSecs(-1);
            const auto after = [](const QDateTime& moment) {
                return Named{moment.addMSecs(1), {}};
            };
            oracleAnnounced_.erase(oracleAnnounced_.lower_bound(after(present)),
                                   oracleAnnounced_.end());
            oracleAhead_.erase(oracleAhead_.lower_bound(after(present.addSecs(60LL * lead_))),
                               oracleAhead_.end());
        }
        std::set<Named> expected;
        std::set<Named> expectedAhead;
        for (const auto& [due, row] : table_) {
            const Named named{due, row.hora};
            if (due > previousSecond_ && due <= present && !oracleAnnounced_.contains(named))
                expected.insert(named);
            // Ahead of an appointment still to come, also one stored inside the lead time.
            if (lead_ > 0 && due > present && due.addSecs(-60LL * lead_) <= present &&
                !oracleAhead_.contains(named))
                expectedAhead.insert(named);
        }
        previousSecond_ = present;

        const std::vector<Announcement> due = walks_.tick(clock_).due;
        if (!std::is_sorted(due.begin(), due.end(), byWhen)) {
            fail("the reminders of one tick are not oldest first");
            return;
        }
        std::set<Named> got;
        std::set<Named> gotAhead;
        for (const Announcement& a : due) {
            if (a.missed > 0) {
                if (missedDue_.empty() || a.missed != int(missedDue_.size()) ||
                    a.due != missedDue_.front())
                    fail("the missed list is not due when its oldest was");
                missedDue_.clear();
            } else if (a.ahead > 0) {
                gotAhead.insert({a.due, a.time});
            } else {
                got.insert({a.due, a.time});
            }
        }
        if (!missedDue_.empty()) {
            fail("the missed list did not come at the first tick");
            return;
        }
        if (got != expected || gotAhead != expectedAhead) {
            fail("announced " + std::to_string(got.size()) + " and " +
                 std::to_string(gotAhead.size()) + " ahead, due " +
                 std::to_string(expected.size()) + " and " + std::to_string(expectedAhead.size()));
            return;
        }
        oracleAnnounced_.insert(got.begin(), got.end());
        oracleAhead_.insert(gotAhead.begin(), gotAhead.end());
        if (alarmOn_ && !due.empty()) {
            // A reminder ahead has done its work once its appointment is due.
            for (const Announcement& a : due)
                if (a.ahead == 0)
                    std::erase_if(unanswered_, [&](const Announcement& u) {
                        return u.ahead > 0 && u.due == a.due && u.text == a.text;
                    });
            for (const Announcement& a : due)
                unanswered_.insert(a);
            const auto shown = rules_.fallDue(due);
            if (!shown || *shown != due.front())
                fail("the reminder that fell due first in the tick is not the one shown");
        }
        // The next appointment: the first due after the present second, else the latest.
        const auto after = table_.upper_bound(present);
        const std::optional<QDateTime> next =
            after != table_.end()
                ? std::optional(after->first)
                : (table_.empty() ? std::nullopt : std::optional(table_.rbegin()->first));
        if (AlarmWalks::moment(walks_.next()) != next)
            fail("the next appointment named is not the next by moment");
    }

    void answer() {
        if (!rules_.shown() && !previewOpen_)
            return;
        log << "answer\n";
        if (rules_.shown())
            unanswered_.erase(*rules_.shown());
        previewOpen_ = false;
        const auto oldest =
            rules_.waiting().empty() ? std::nullopt : std::optional(rules_.waiting().front());
        if (rules_.answered() != oldest)
            fail("answering did not bring the oldest waiting reminder");
    }

    void pressSnooze() {
        if (!rules_.shown())
            return; // no Snooze button on show
        log << "snooze\n";
        const Announcement onShow = *rules_.shown();
        const bool accepted = rules_.snooze(onShow);
        if (accepted == snoozed_.has_value()) {
            fail(accepted ? "a second snooze accepted" : "a snooze refused with none pending");
            return;
        }
        if (!accepted)
            return;
        snoozed_ = onShow;
        snoozeLeft_ = kSnoozeSeconds;
        unanswered_.erase(onShow);
        rules_.answered();
    }

    void runSnoozeOut() {
        log << "snooze runs out\n";
        snoozeLeft_ = 0;
        const auto back = rules_.snoozeRunsOut();
        if (back != snoozed_)
            fail("the snooze brought back another reminder");
        if (back)
            unanswered_.insert(*back);
        snoozed_.reset();
        previewOpen_ = false;
    }

    void preview() {
        log << "preview\n";
        rules_.previewShown();
        previewOpen_ = true;
    }

    // Nothing unanswered is lost, and the waiting ones are oldest first.
    bool check() {
        if (!failure.empty())
            return false;
        Announcements held(rules_.waiting().begin(), rules_.waiting().end());
        if (held.size() != rules_.waiting().size())
            return fail("a reminder waits twice");
        // Only an answer to what the dialog shows brings a waiting one.
        if (!held.empty() && !rules_.shown() && !previewOpen_)
            return fail("reminders wait behind a closed dialog");
        if (rules_.shown())
            held.insert(*rules_.shown());
        if (held != unanswered_)
            return fail("held " + std::to_string(held.size()) + " reminders, unanswered " +
                        std::to_string(unanswered_.size()));
        if (!std::is_sorted(
                rules_.waiting().begin(), rules_.waiting().end(),
                [](const Announcement& a, const Announcement& b) { return a.when() < b.when(); }))
            return fail("waiting reminders out of order");
        if (rules_.snoozePending() != snoozed_.has_value())
            return fail("snooze state differs");
        return true;
    }

    bool fail(const std::string& what) {
        if (failure.empty())
            failure = what;
        return false;
    }

    std::mt19937 rng_;
    QDateTime clock_; // UTC: the wall clock and the true moment agree
    platform::FormatSettings fs_ = platform::FormatSettings::brazilianPortuguese();
    store::Agenda agenda_; // the program's
    store::Agenda other_;  // another program's, on the same file
    AlarmRules rules_;
    AlarmWalks walks_;
    std::map<QDateTime, Row> table_; // the oracle's table, by moment
    int stored_ = 0;
    int lead_ = 0; // minutes
    bool alarmOn_ = true;
    bool previewOpen_ = false;
    int snoozeLeft_ = 0;
    // The oracle: the last second covered, what was announced, what the
    // person has not answered yet, the snoozed reminder, and what the first
    // tick lists as missed.
    QDateTime previousSecond_;
    // Announced: an appointment is its moment and its time as stored.
    std::set<Named> oracleAnnounced_;
    std::set<Named> oracleAhead_;
    Announcements unanswered_;
    std::optional<Announcement> snoozed_;
    std::vector<QDateTime> missedDue_;
};

TEST(AlarmRules, RandomHistoriesLoseNoReminderAndAnnounceEachOnceInItsSecond) {
    unsigned first = 1;
    unsigned count = 2000;
    if (const QByteArray seed = qgetenv("LEMBRIX_ALARM_SEED"); !seed.isEmpty()) {
        first = seed.toUInt();
        count = 1;
    }
    const Table table;
    for (unsigned seed = first; seed < first + count; ++seed) {
        History history(seed, table.path());
        bool ok = true;
        for (int i = 0; i < 400 && ok; ++i)
            ok = history.step();
        ok = ok && history.drain();
        if (!ok) {
            ADD_FAILURE() << "seed " << seed << " (LEMBRIX_ALARM_SEED=" << seed
                          << " replays it): " << history.failure << "\n"
                          << (count == 1 ? history.log.str() : std::string());
            return;
        }
    }
}

// The fixed cases that the random histories may take long to reach.
TEST(AlarmRules, ClockSetBackByHandRingsAgainButSummerTimeDoesNot) {
    struct Case {
        const char* name;
        QDateTime announcedAt; // 14:30:00 as the wall clock read it
        QDateTime setBackTo;   // 14:10 on the wall clock
        bool ringsAgain;
    };
    const QTimeZone berlin("Europe/Berlin");
    const Case cases[] = {
        {"by hand", QDateTime(QDate(2024, 3, 5), QTime(14, 30), Qt::UTC),
         QDateTime(QDate(2024, 3, 5), QTime(14, 10), Qt::UTC), true},
        // The last Sunday of October: 02:30 comes twice on the wall clock.
        {"summer time", QDateTime(QDate(2024, 10, 27), QTime(0, 30), Qt::UTC).toTimeZone(berlin),
         QDateTime(QDate(2024, 10, 27), QTime(1, 10), Qt::UTC).toTimeZone(berlin), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AlarmRules rules(c.announcedAt.addSecs(-1));
        const QDateTime due = wallClock(c.announcedAt);
        rules.beginTick(c.announcedAt);
        EXPECT_TRUE(rules.announce(due));
        rules.endTick();
        EXPECT_TRUE(rules.beginTick(c.setBackTo)); // the wall clock went back
        rules.endTick();
        QDateTime t = c.setBackTo;
        bool again = false;
        while (wallClock(t) < due.addSecs(2)) {
            t = t.addSecs(1);
            rules.beginTick(t);
            again = again || rules.announce(due);
            rules.endTick();
        }
        EXPECT_EQ(again, c.ringsAgain);
    }
}

// Two appointments a minute apart, nobody there: the newest is shown, the
// first comes back when it is answered; a snooze coming back over a reminder
// lets that one wait too.
TEST(AlarmRules, DisplacedRemindersComeBackOldestFirst) {
    const QDate day(2024, 3, 5);
    auto at = [&](int h, int m) { return QDateTime(day, QTime(h, m), Qt::UTC); };
    const Announcement a{wallClock(at(14, 30)), "14:30", "A"};
    const Announcement b{wallClock(at(14, 31)), "14:31", "B"};
    const Announcement c{wallClock(at(14, 32)), "14:32", "C"};
    AlarmRules rules(at(14, 29));
    EXPECT_EQ(rules.fallDue({a}), a);
    EXPECT_EQ(rules.fallDue({b}), b);
    EXPECT_EQ(rules.shown(), b);
    EXPECT_TRUE(rules.snooze(b));
    EXPECT_EQ(rules.answered(), a); // after a snooze, the displaced one
    EXPECT_FALSE(rules.snooze(a));  // one snooze at a time: A stays
    EXPECT_EQ(rules.fallDue({c}), c);
    EXPECT_EQ(rules.snoozeRunsOut(), b); // B comes back over C
    EXPECT_EQ(rules.waiting(), (std::deque<Announcement>{a, c}));
    rules.previewShown(); // the preview lets B wait as well
    EXPECT_EQ(rules.answered(), a);
    EXPECT_EQ(rules.answered(), b);
    EXPECT_EQ(rules.answered(), c);
    EXPECT_EQ(rules.answered(), std::nullopt);
    EXPECT_FALSE(AlarmRules::late(a, at(14, 31)));
    EXPECT_TRUE(AlarmRules::late(a, at(14, 31).addMSecs(1001)));
}

// Keys answer once a second has passed without any since the reminder came
// up; each key starts that second again; a turn to it ends the wait.
TEST(AlarmRules, KeysAnswerAfterAQuietSecond) {
    struct Case {
        const char* name;
        std::vector<qint64> keys; // ms after it appeared
        qint64 at;
        bool answers;
    };
    const Case cases[] = {
        {"no key, at once", {}, 0, false},
        {"no key, 999 ms", {}, 999, false},
        {"no key, a second", {}, 1000, true},
        {"typing on", {100, 400, 700, 1000, 1300}, 2299, false},
        {"typing stopped", {100, 400, 700, 1000, 1300}, 2300, true},
        {"the clock set back", {500}, -60000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyGuard guard;
        const qint64 appeared = 1'000'000;
        guard.appeared(appeared);
        for (const qint64 key : c.keys)
            EXPECT_FALSE(guard.keyTyped(appeared + key, true));
        EXPECT_EQ(guard.keysAnswer(appeared + c.at), c.answers);
    }
    KeyGuard guard;
    guard.appeared(0);
    guard.turnedTo();
    EXPECT_TRUE(guard.keyTyped(10, false)); // turned to: any key answers at once
    guard.appeared(20);                     // the next reminder waits again
    EXPECT_FALSE(guard.keyTyped(30, true));
    EXPECT_TRUE(guard.keyTyped(1030, true));
    EXPECT_TRUE(guard.keyTyped(1040, true)); // and goes on answering
}

// Words typed with pauses to think: a key that types text (a Space, a letter)
// never answers a reminder the person has not turned to, and it starts the
// quiet second again; Return, Esc and the buttons' keys answer after it.
TEST(AlarmRules, TextTypedBetweenPausesNeverAnswers) {
    struct Key {
        qint64 at; // ms after it appeared
        bool deliberate;
        bool answers;
    };
    const struct {
        const char* name;
        std::vector<Key> keys;
    } cases[] = {
        {"a Space after a pause", {{100, false, false}, {1500, false, false}}},
        {"a letter long after", {{5000, false, false}}},
        {"Return after a pause", {{100, false, false}, {1200, true, true}}},
        {"Return just after a letter",
         {{100, false, false}, {1200, false, false}, {1300, true, false}}},
        {"Return a second after the letter",
         {{100, false, false}, {1200, false, false}, {2200, true, true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KeyGuard guard;
        guard.appeared(0);
        for (const Key& k : c.keys)
            EXPECT_EQ(guard.keyTyped(k.at, k.deliberate), k.answers) << k.at;
    }
}

// What a start counts as missed: after the last second watched, before the
// present minute, no more than a week back; nothing without a previous run
// or when that run watched past the present.
TEST(AlarmRules, MissedSinceTheLastSecondWatched) {
    const QDate day(2024, 3, 5);
    auto at = [&](int d, int h, int m, int sec = 0) {
        return QDateTime(day.addDays(d), QTime(h, m, sec), Qt::UTC);
    };
    const QDateTime now = at(0, 14, 35, 20);
    const AlarmRules rules(now);
    EXPECT_EQ(rules.missedAfter(std::nullopt, now), std::nullopt);
    EXPECT_EQ(rules.missedAfter(QDateTime(), now), std::nullopt);
    EXPECT_EQ(rules.missedAfter(at(0, 15, 0), now), std::nullopt);      // set back
    EXPECT_EQ(rules.missedAfter(at(0, 14, 34, 59), now), std::nullopt); // watched up to now
    EXPECT_EQ(rules.missedAfter(at(0, 14, 20), now), at(0, 14, 20));
    EXPECT_EQ(rules.missedAfter(at(-8, 10, 0), now), at(-7, 14, 35, 20));
    const QDateTime after = at(0, 14, 20);
    EXPECT_FALSE(rules.missed(after, at(0, 14, 20)));
    EXPECT_TRUE(rules.missed(after, at(0, 14, 21)));
    EXPECT_TRUE(rules.missed(after, at(0, 14, 34)));
    EXPECT_FALSE(rules.missed(after, at(0, 14, 35))); // rings in its second as ever
}

} // namespace
} // namespace lembrix::alarm
