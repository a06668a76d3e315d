#pragma once
// Appointments as iCalendar (RFC 5545), read and written with libical.
#include "store/exchange/appointments.h"

#include <QByteArray>
#include <QDateTime>

namespace lembrix::store::exchange {

// One VEVENT per appointment: its start in local (floating) time, the
// description as SUMMARY, a UID made from the day and time; `stamp` is the
// DTSTAMP of every event.
QByteArray writeICalendar(const std::vector<Appointment>& appointments, const QDateTime& stamp);

struct ReadOptions {
    // Appointments that earlier texts of the same read gave (a sync reads its
    // calendar one event at a time); they count toward the total.
    size_t earlier = 0;
};

// The most appointments one file, or one sync's calendar, gives in all.
size_t maxAppointments();

// The text, with the earlier ones, gives more than maxAppointments().
class TooManyAppointments : public ExchangeError {
public:
    using ExchangeError::ExchangeError;
};

// The events of an iCalendar text, in file order, at the local minute of their
// start. A single event counts wherever it falls; a repeating one gives each
// occurrence whose local day lies from `from` to `to`. ExchangeError, naming
// the line, for a text that is not iCalendar, is not UTF-8 or is cut short. An
// event that has no start or cannot be read is skipped with a note naming its
// line, and so is an all-day event and text after the last END:VCALENDAR; each
// skipped event is counted. TooManyAppointments past the total.
Parsed readICalendar(const QByteArray& data, const QDate& from, const QDate& to,
                     const ReadOptions& options = {});

} // namespace lembrix::store::exchange
