/*
 * Decides, tick by tick, which appointments ring and which reminder holds the dialog. beginTick
 * sets present_, announce and announceAhead test the appointments walked over, and endTick closes
 * the window by moving previousTick_ up to present_. The announced sets outlive that window, so a
 * repeated hour does not ring twice. fallDue, previewShown, answered and the snooze calls pass
 * reminders between shown_ and waiting_.
 */
#include "alarm/alarm_rules.h"

#include <algorithm>

namespace lembrix::alarm {

namespace {
constexpr qint64 kLateMs = qint64{60} * 1000;
} // namespace

QDateTime wallClock(const QDate& day, const QTime& time) {
    return QDateTime(day, time, Qt::UTC);
}

QDateTime wallClock(const QDateTime& local) {
    return wallClock(local.date(), local.time());
}

QDateTime wholeSecond(const QDateTime& local) {
    const QTime t = local.time();
    return wallClock(local.date(), QTime(t.hour(), t.minute(), t.second()));
}

QString minutesText(int minutes) {
    return QString::number(minutes) + (minutes == 1 ? " minuto" : " minutos");
}

void KeyGuard::appeared(qint64 now) {
    waiting_ = true;
    turnedTo_ = false;
    lastKey_ = now;
}

bool KeyGuard::keysAnswer(qint64 now) {
    if (waiting_ && (now - lastKey_ >= kQuietMs || now < lastKey_))
        waiting_ = false;
    return !waiting_;
}

bool KeyGuard::keyTyped(qint64 now, bool deliberate) {
    // A refused key restarts the quiet second even when it is deliberate, so a Return pressed
    // repeatedly within a second keeps being refused.
    if (turnedTo_ || (deliberate && keysAnswer(now)))
        return true;
    waiting_ = true;
    lastKey_ = now;
    return false;
}

AlarmRules::AlarmRules(const QDateTime& now) {
    // The previous tick counts as the last second before the present minute,
    // so an appointment of this minute fires at the first tick.
    const QTime t = now.time();
    // Started at 10:00:25 this is 09:59:59, where missed() also ends, so the missed range and the
    // first tick meet without overlapping.
    previousTick_ = wallClock(now.date(), QTime(t.hour(), t.minute())).addSecs(-1);
    present_ = previousTick_;
    previousInstant_ = now.toMSecsSinceEpoch();
}

std::optional<QDateTime> AlarmRules::searchBehind(const QDateTime& now) const {
    if (previousTick_ < wholeSecond(now))
        return previousTick_;
    return std::nullopt;
}

std::optional<QDateTime> AlarmRules::missedAfter(const std::optional<QDateTime>& watched,
                                                 const QDateTime& now) const {
    // Watched up to a moment still to come: the clock was set back since.
    if (!watched || !watched->isValid() || *watched >= previousTick_)
        return std::nullopt;
    return std::max(*watched, wallClock(now).addDays(-kMissedDays));
}

bool AlarmRules::beginTick(const QDateTime& now) {
    present_ = wholeSecond(now);
    const qint64 instant = now.toMSecsSinceEpoch();
    bool wentBack = false;
    if (present_ < previousTick_) {
        // When summer time ends the wall clock drops from 01:59:59 to 01:00:00 while the instant
        // still grows, so the announced sets stay.
        if (instant < previousInstant_) {
            // Set back by hand: what was announced ahead of the present was
            // announced before its time.
            announced_.erase(announced_.upper_bound(present_), announced_.end());
            // With a lead of 15 and the clock set back to 10:00, entries due by 10:15 stay, their
            // reminder moment being reached already; one due at 10:20 goes and is announced again
            // at 10:05.
            announcedAhead_.erase(announcedAhead_.upper_bound(present_.addSecs(60LL * lead_)),
                                  announcedAhead_.end());
        }
        previousTick_ = present_.addSecs(-1);
        wentBack = true;
    }
    previousInstant_ = instant;
    // No zone repeats more than a day of its clock.
    forgetBefore(present_.addDays(-1));
    return wentBack;
}

bool AlarmRules::announce(const QDateTime& due, const QString& name) {
    if (!fellDue(due))
        return false;
    return announced_[due].insert(name).second;
}

bool AlarmRules::announceAhead(const QDateTime& due, const QString& name) {
    if (!aheadReached(due) || due <= present_)
        return false;
    return announcedAhead_[due].insert(name).second;
}

void AlarmRules::forgetBefore(const QDateTime& moment) {
    announced_.erase(announced_.begin(), announced_.lower_bound(moment));
    announcedAhead_.erase(announcedAhead_.begin(), announcedAhead_.lower_bound(moment));
}

void AlarmRules::wait(const Announcement& announcement) {
    if (std::find(waiting_.begin(), waiting_.end(), announcement) != waiting_.end())
        return;
    // Equal moments keep their order of arrival. A reminder 15 minutes ahead of 10:20 sorts as
    // 10:05.
    const auto at = std::upper_bound(
        waiting_.begin(), waiting_.end(), announcement,
        [](const Announcement& a, const Announcement& b) { return a.when() < b.when(); });
    waiting_.insert(at, announcement);
}

void AlarmRules::supersede(const Announcement& due) {
    // The lead is not compared, so a reminder ahead announced under an earlier lead setting is
    // dropped too.
    const auto aheadOf = [&](const Announcement& a) {
        return a.ahead > 0 && a.due == due.due && a.text == due.text;
    };
    std::erase_if(waiting_, aheadOf);
    if (shown_ && aheadOf(*shown_))
        shown_.reset();
}

std::optional<Announcement> AlarmRules::fallDue(const std::vector<Announcement>& due) {
    if (due.empty())
        return std::nullopt;
    // Comes before the shown reminder is put back to wait, or a reminder ahead would return after
    // its appointment had rung.
    for (const Announcement& a : due)
        if (a.ahead == 0)
            supersede(a);
    if (shown_ && *shown_ != due.front())
        wait(*shown_);
    shown_ = due.front();
    std::erase(waiting_, *shown_);
    for (auto it = due.begin() + 1; it != due.end(); ++it)
        wait(*it);
    return shown_;
}

void AlarmRules::previewShown() {
    if (shown_)
        wait(*shown_);
    shown_.reset();
}

std::optional<Announcement> AlarmRules::answered() {
    shown_.reset();
    if (waiting_.empty())
        return std::nullopt;
    shown_ = waiting_.front();
    waiting_.pop_front();
    return shown_;
}

bool AlarmRules::snooze(const Announcement& onShow) {
    if (snoozePending_)
        return false;
    snoozePending_ = true;
    // Taken before answered() replaces shown_; empty while a preview holds the dialog.
    snoozed_ = shown_;
    snoozedTexts_ = onShow;
    return true;
}

std::optional<Announcement> AlarmRules::snoozeRunsOut() {
    snoozePending_ = false;
    if (!snoozed_)
        return std::nullopt;
    if (shown_ && *shown_ != *snoozed_)
        wait(*shown_);
    shown_ = snoozed_;
    // It may also be waiting by now; left there, it would come up again once answered.
    std::erase(waiting_, *shown_);
    return shown_;
}

bool AlarmRules::late(const Announcement& announcement, const QDateTime& now) {
    // Strictly more than a minute: due at 10:00:00, it is not late at 10:01:00.000 but is at
    // 10:01:00.001.
    return announcement.due.msecsTo(wallClock(now)) > kLateMs;
}

} // namespace lembrix::alarm
