// The alarm's rules on random histories, without any window: the clock ticks,
// jumps ahead (a suspend) and is set back; appointments are stored and removed
// by the program and by others; the person answers, snoozes and previews.
// Half of the histories remind ahead of the due second as well.
// A small table stands in for the alarm cursor, searched and walked as the
// Alarm group does. LEMBRIX_ALARM_SEED=n replays one history.
#include "alarm/alarm_rules.h"

#include <QDateTime>
#include <QTimeZone>
#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>

namespace lembrix::alarm {
namespace {

constexpr int kSnoozeSeconds = 360;

struct ByDue {
    bool operator()(const Announcement& a, const Announcement& b) const {
        return std::tie(a.due, a.text, a.ahead) < std::tie(b.due, b.text, b.ahead);
    }
};
using Announcements = std::set<Announcement, ByDue>;

std::string describe(const QDateTime& moment) {
    return moment.toString("d/M HH:mm:ss").toStdString();
}

class History {
public:
    explicit History(unsigned seed)
        : rng_(seed), clock_(QDate(2024, 3, 5), QTime(14, 0, 0, pick(0, 999)), Qt::UTC),
          rules_(clock_) {
        const int leads[] = {0, 0, 2, 5, 10};
        lead_ = leads[pick(0, 4)];
        rules_.setLead(lead_);
        log << "lead " << lead_ << "\n";
        for (int i = pick(0, 6); i > 0; --i)
            store(false);
        startSearch();
        previousSecond_ =
            wallClock(clock_.date(), QTime(clock_.time().hour(), clock_.time().minute()))
                .addSecs(-1);
    }

    // One random step; false (with `failure` set) when a rule was broken.
    bool step() {
        const int roll = pick(0, 99);
        if (roll < 55)
            tickAfter(1000 - clock_.time().msec() + pick(0, 50)); // the next second
        else if (roll < 60)
            tickAfter(pick(2, 900) * 1000); // a suspend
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
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }

    QDateTime wallNow() const { return wholeSecond(clock_); }

    // Appointments fall on whole minutes around the present.
    QDateTime someMinute() {
        const QDateTime now = wallNow();
        const QDateTime minute =
            wallClock(now.date(), QTime(now.time().hour(), now.time().minute()));
        return minute.addSecs(60LL * pick(-3, 12 + lead_));
    }

    // The search of RecalculaProximo: the first appointment after the key's
    // second ("hh:nn" sorts before "hh:nn:ss" of its minute), or at or after
    // the key's minute at start-up; else the last one.
    void search(const QDateTime& key, bool withSeconds) {
        auto it = withSeconds ? table_.upper_bound(key) : table_.lower_bound(key);
        if (it == table_.end())
            next_ = table_.empty() ? std::nullopt : std::optional(table_.rbegin()->first);
        else
            next_ = it->first;
    }
    void startSearch() {
        const QDateTime now = wallNow();
        search(wallClock(now.date(), QTime(now.time().hour(), now.time().minute())), false);
    }
    void recalculate() {
        if (const auto behind = rules_.searchBehind(clock_))
            search(*behind, true);
        else
            search(wallNow(), true);
    }

    void store(bool elsewhere) {
        const QDateTime due = someMinute();
        table_[due] = QString("c%1").arg(++stored_);
        log << "store " << describe(due) << (elsewhere ? " elsewhere\n" : "\n");
        afterChange(elsewhere);
    }
    void remove(bool elsewhere) {
        if (table_.empty())
            return;
        auto it = table_.begin();
        std::advance(it, pick(0, int(table_.size()) - 1));
        log << "remove " << describe(it->first) << "\n";
        table_.erase(it);
        afterChange(elsewhere);
    }
    // A save of our own searches again at once; one by another program is
    // noticed at the next tick, before the alarm check.
    void afterChange(bool elsewhere) {
        if (elsewhere)
            changedElsewhere_ = true;
        else
            recalculate();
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
        if (changedElsewhere_) {
            changedElsewhere_ = false;
            recalculate();
        }
        const QDateTime present = wallNow();
        if (present < previousSecond_) {
            // Set back: what was announced ahead of the present was announced
            // before its time, and rings again.
            previousSecond_ = present.addSecs(-1);
            for (auto it = oracleAnnounced_.upper_bound(present); it != oracleAnnounced_.end();)
                it = oracleAnnounced_.erase(it);
            for (auto it = oracleAhead_.upper_bound(present.addSecs(60LL * lead_));
                 it != oracleAhead_.end();)
                it = oracleAhead_.erase(it);
        }
        std::set<QDateTime> expected;
        std::set<QDateTime> expectedAhead;
        for (const auto& [due, texto] : table_) {
            if (due > previousSecond_ && due <= present && !oracleAnnounced_.contains(due))
                expected.insert(due);
            // Ahead of an appointment still to come, also one stored inside the lead time.
            if (lead_ > 0 && due > present && due.addSecs(-60LL * lead_) <= present &&
                !oracleAhead_.contains(due))
                expectedAhead.insert(due);
        }
        previousSecond_ = present;

        if (rules_.beginTick(clock_))
            recalculate();
        std::vector<Announcement> due;
        if (next_ && rules_.reached(*next_)) {
            for (auto it = table_.find(*next_); it != table_.end() && rules_.reached(it->first);
                 ++it)
                if (rules_.announce(it->first))
                    due.push_back({it->first, it->first.toString("hh:mm"), it->second});
        }
        // The walk for reminders ahead, from the first appointment after the
        // present second.
        std::set<QDateTime> gotAhead;
        for (auto it = table_.upper_bound(present);
             it != table_.end() && rules_.aheadReached(it->first); ++it)
            if (rules_.announceAhead(it->first)) {
                due.push_back({it->first, it->first.toString("hh:mm"), it->second, lead_});
                gotAhead.insert(it->first);
            }
        rules_.endTick();
        std::stable_sort(due.begin(), due.end(), [](const Announcement& a, const Announcement& b) {
            return a.when() < b.when();
        });
        std::set<QDateTime> got;
        for (const Announcement& a : due)
            if (a.ahead == 0)
                got.insert(a.due);
        if (got != expected || gotAhead != expectedAhead) {
            fail("announced " + std::to_string(got.size()) + " and " +
                 std::to_string(gotAhead.size()) + " ahead, due " +
                 std::to_string(expected.size()) + " and " + std::to_string(expectedAhead.size()));
            return;
        }
        for (const QDateTime& d : got)
            oracleAnnounced_.insert(d);
        for (const QDateTime& d : gotAhead)
            oracleAhead_.insert(d);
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
        if (next_ && rules_.fellDue(*next_))
            fail("the search did not move on");
        recalculate();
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
    AlarmRules rules_;
    std::map<QDateTime, QString> table_;
    std::optional<QDateTime> next_;
    int stored_ = 0;
    int lead_ = 0; // minutes
    bool alarmOn_ = true;
    bool changedElsewhere_ = false;
    bool previewOpen_ = false;
    int snoozeLeft_ = 0;
    // The oracle: the last second covered, what was announced, what the
    // person has not answered yet, and the snoozed reminder.
    QDateTime previousSecond_;
    std::set<QDateTime> oracleAnnounced_;
    std::set<QDateTime> oracleAhead_;
    Announcements unanswered_;
    std::optional<Announcement> snoozed_;
};

TEST(AlarmRules, RandomHistoriesLoseNoReminderAndAnnounceEachOnceInItsSecond) {
    unsigned first = 1;
    unsigned count = 2000;
    if (const QByteArray seed = qgetenv("LEMBRIX_ALARM_SEED"); !seed.isEmpty()) {
        first = seed.toUInt();
        count = 1;
    }
    for (unsigned seed = first; seed < first + count; ++seed) {
        History history(seed);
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
