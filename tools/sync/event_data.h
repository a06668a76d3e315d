#pragma once
// The iCalendar data of one server event: what it gives here, and the data
// written back when an appointment is new or changed here.
#include "store/exchange/appointments.h"

#include <QByteArray>
#include <QDateTime>

namespace lembrix::sync {

struct ServerEvent {
    std::vector<store::exchange::Appointment> occurrences; // in the window, or the single one
    bool repeating = false;
    bool unreadable = false; // the data cannot be read at all; nothing here changes
    QStringList notes;       // all day, no start, description cut...
};

// Reads the data as import reads a file (all-day events are skipped); a
// repeating event gives its occurrences from `from` to `to`.
ServerEvent readServerEvent(const QByteArray& data, const QDate& from, const QDate& to);

// A new event for an appointment made here; its start in UTC.
QByteArray newEventData(const QString& uid, const store::exchange::Appointment& a,
                        const QDateTime& stamp);

// The event's data with the appointment's start and description, keeping the
// rest of it (end moved along, alarms, location...). Empty when the data
// cannot be read.
QByteArray changedEventData(const QByteArray& data, const store::exchange::Appointment& a,
                            const QDateTime& stamp);

} // namespace lembrix::sync
