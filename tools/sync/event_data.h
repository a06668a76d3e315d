#pragma once
// The iCalendar data of one server event: what it gives here, and the data
// written back when an appointment is new or changed here.
#include "store/exchange/appointments.h"
#include "sync/state.h"

#include <QByteArray>
#include <QDateTime>
#include <optional>

namespace lembrix::sync {

struct ServerEvent {
    std::vector<store::exchange::Appointment> occurrences; // in the window, or the single one
    bool repeating = false;
    bool unreadable = false; // the data cannot be read at all; nothing here changes
    QStringList notes;       // all day, no start, description cut...
};

// Reads the data as import reads a file (all-day events are skipped); a
// repeating event gives its occurrences from `from` to `to`. `earlier` is how
// many appointments the calendar's other events gave: past the total, as for
// a file, store::exchange::TooManyAppointments. An event import would skip as
// unusable (a start that does not exist...) is unreadable: left alone.
ServerEvent readServerEvent(const QByteArray& data, const QDate& from, const QDate& to,
                            size_t earlier = 0);

// The appointment a key of the table stands for (keyOf's inverse).
store::exchange::Appointment appointmentAt(const Key& k, const QString& description = {});
// Its moment in this machine's zone: a wall time the zone skips (spring
// forward) is the moment the zone gives it, an hour on; the table keeps it as
// typed.
QDateTime momentOf(const store::exchange::Appointment& a);

// How long a new event lasts on the server: its end is its start plus these.
constexpr int newEventMinutes = 15;

// A new event for an appointment made here; its start and end in UTC, any
// year from 1 to 9999 written as it is (see newEventData in event_data.cpp
// for the last hours of 9999).
QByteArray newEventData(const QString& uid, const store::exchange::Appointment& a,
                        const QDateTime& stamp);

// The event's data with only the fields changed here written anew: its start
// moved from `from` to `to` (in its own zone, its end along by the same
// absolute time; a floating one as this machine's wall clock moves), its title
// set to `text`. Every other line stays as the
// server had it. Empty when the data cannot be read, is not one single event,
// or would not read back, as the sync reads it, at the start and with the
// description meant.
QByteArray changedEventData(const QByteArray& data, const Key& from, const std::optional<Key>& to,
                            const std::optional<QString>& text, const QDateTime& stamp);

} // namespace lembrix::sync
