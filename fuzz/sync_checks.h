#pragma once
// The properties the calendar sync's fuzzers check, shared with the tests
// that replay the inputs they once found.
#include "fuzz/checks.h"
#include "store/exchange/icalendar.h"
#include "sync/event_data.h"
#include "sync/plan.h"

#include <QByteArray>
#include <optional>

namespace lembrix::fuzz {

namespace detail {

inline std::optional<store::exchange::Appointment> single(const QByteArray& data,
                                                          const QDate& day) {
    const sync::ServerEvent e = sync::readServerEvent(data, day.addDays(-1), day.addDays(1));
    if (e.unreadable || e.repeating || e.occurrences.size() != 1)
        return std::nullopt;
    return e.occurrences.front();
}

inline bool same(const std::optional<store::exchange::Appointment>& a, const sync::Key& k,
                 const QString& description) {
    return a && sync::sameMoment(sync::keyOf(*a), k) && a->description == description;
}

} // namespace detail

// Any bytes as a server event. What the sync reads from it, written again
// (the event unchanged, moved and retitled, made anew here, exported), reads
// as the appointment meant; nothing crashes or hangs on the way.
inline void checkEventRoundTrip(const QByteArray& data) {
    using store::exchange::Appointment;
    const QDateTime stamp(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC);
    sync::ServerEvent e;
    try {
        e = sync::readServerEvent(data, QDate(2027, 1, 1), QDate(2027, 12, 31));
    } catch (const store::exchange::TooManyAppointments&) {
        return;
    }
    for (const Appointment& a : e.occurrences) {
        require(a.day.isValid() && a.day.year() >= 1 && a.day.year() <= 9999);
        require(a.time.isValid() && a.time.second() == 0);
    }
    if (e.unreadable || e.repeating || e.occurrences.size() != 1)
        return;
    const Appointment a = e.occurrences.front();
    const sync::Key k = sync::keyOf(a);

    // Made anew here, and exported: the same appointment back.
    require(
        detail::same(detail::single(sync::newEventData("u", a, stamp), a.day), k, a.description));
    const store::exchange::Parsed exported =
        store::exchange::readICalendar(store::exchange::writeICalendar({a}, stamp), a.day, a.day);
    require(exported.appointments.size() == 1);
    require(sync::sameMoment(sync::keyOf(exported.appointments.front().appointment), k) &&
            exported.appointments.front().appointment.description == a.description);

    // Written back by the sync: only ever as meant (or not at all).
    const QByteArray kept = sync::changedEventData(data, k, std::nullopt, std::nullopt, stamp);
    require(kept.isEmpty() || detail::same(detail::single(kept, a.day), k, a.description));
    const Appointment later{a.day.addDays(1), a.time.addSecs(37 * 60), QString()};
    if (later.day.year() > 9999)
        return;
    const sync::Key to = sync::keyOf(later);
    const QString title = QStringLiteral(" Novo; título, \\ com vírgula ");
    const QByteArray moved = sync::changedEventData(data, k, to, title, stamp);
    require(moved.isEmpty() || detail::same(detail::single(moved, later.day), to, title));
}

} // namespace lembrix::fuzz
