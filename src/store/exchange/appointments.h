#pragma once
// Appointments as they travel in and out of the table: read in key order,
// added as one transaction with the texts Save stores.
#include "platform/errors.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QTime>
#include <vector>

namespace lembrix::store::exchange {

struct Appointment {
    QDate day;
    QTime time; // to the minute
    QString description;
};

// One appointment read from a file, and where it stands there ("line 7").
struct Incoming {
    Appointment appointment;
    QString where;
    bool repeating = false; // an occurrence of a repeating event
};

// What a file gave: the appointments in file order and what was changed or
// left out on the way (a description cut short, a time zone not known, an
// event skipped), with the events left out and the repeating ones counted.
struct Parsed {
    std::vector<Incoming> appointments;
    QStringList notes;
    int allDay = 0;    // events that last all day, skipped
    int cancelled = 0; // events marked cancelled, left out
    int unusable = 0;  // events that cannot be used, skipped
    int repeating = 0; // repeating events read, each expanded over the window
    int alarms = 0;    // alarms (VALARM) of the events, which the table cannot hold
};

struct ImportResult {
    int added = 0;
    QStringList skipped; // one line per appointment whose date and time were taken
};

// A file refused whole; the message says what and where. Nothing is written.
class ExchangeError : public Error {
public:
    using Error::Error;
};

// The texts Save stores: the day as "d/m/yyyy", the time as "hh:nn".
QString dayText(const QDate& day);
QString timeText(const QTime& time);

// The most characters a description holds.
int descriptionWidth();

// A description as the table holds it: line breaks and tabs become spaces and
// the text is cut to the field's width. `cut` tells whether text was dropped.
QString fitDescription(const QString& text, bool* cut);

// The appointments of the table in DIR, in key order, with days from `from` to
// `to` (inclusive; a null date leaves that end open). EngineError for a file
// that is not a sound table; ExchangeError, naming it, for a row that cannot
// be read or carried (see unexportableRows).
std::vector<Appointment> readAppointments(const QString& dir, const QDate& from, const QDate& to);

// The rows of the table in DIR that no export can carry whole, one line each
// naming the row and why: a day or time that cannot be read, a description
// with a control character (a NUL...). Empty when every row can be exported.
QStringList unexportableRows(const QString& dir);

// Adds the appointments to the table in DIR as one transaction. One whose day
// and time are already taken, in the table or earlier in the list, is skipped
// and reported, never merged or overwritten. On any error nothing is added.
ImportResult addAppointments(const QString& dir, const std::vector<Incoming>& incoming);

} // namespace lembrix::store::exchange
