#pragma once
// Appointments as iCalendar (RFC 5545), read and written with libical.
#include "store/exchange/appointments.h"

#include <QByteArray>
#include <QDateTime>
#include <optional>

namespace lembrix::store::exchange {

// One VEVENT per appointment: its start in local (floating) time, the
// description as SUMMARY, a UID made from the day and time; `stamp` is the
// DTSTAMP of every event. Any year from 1 to 9999 is written as it is.
// ExchangeError, naming the appointment, for a description holding a control
// character (a NUL...), which iCalendar text cannot carry.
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
// skipped event is counted. A start (or RDATE, EXDATE, RECURRENCE-ID) that
// does not exist (30 February, month 13, 24:00, minute 61) makes its event
// unusable, and so does a start outside the years 1 to 9999; second 60, a
// leap second, is read as second 59. A SUMMARY keeps the blanks around it.
// TooManyAppointments past the total.
Parsed readICalendar(const QByteArray& data, const QDate& from, const QDate& to,
                     const ReadOptions& options = {});

// iCalendar text written by hand, so that every year it can hold (0000 to
// 9999) is written as it is.
//
// A content line folded at 75 octets, never inside a UTF-8 character (a
// line that is not UTF-8 is still cut, every 75 octets), each physical line
// ended by `eol`.
QByteArray foldedLine(const QByteArray& line, const QByteArray& eol = "\r\n");
// An unfolded content line's name (before its parameters or value), in
// capitals, and where its value starts (after the first colon outside quoted
// parameter values; -1 when it has none).
QByteArray contentName(const QByteArray& line);
qsizetype valueStart(const QByteArray& line);
// A TEXT value: backslash, semicolon, comma and line breaks escaped.
QByteArray escapedText(const QString& text);
// A wall-clock date and time as a floating DATE-TIME value (yyyymmddThhmmss).
QByteArray floatingTime(const QDate& day, const QTime& time);
// A moment (seconds since 1970) as a UTC DATE-TIME value; none when its year in
// UTC lies outside 0000 to 9999.
std::optional<QByteArray> utcTime(qint64 moment);

// Where a description holds a character that iCalendar text cannot carry (a
// control character other than a tab or a line feed: a NUL, a carriage
// return...), or -1. The window and import never store one; another program
// may have.
qsizetype uncarriedCharacter(const QString& description);

} // namespace lembrix::store::exchange
