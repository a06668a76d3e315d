#pragma once
// The moment a wall-clock time stands for in a zone with summer time, as
// iCalendar reads it: a time the zone skips in spring is read with the offset
// in force before the gap (02:30 is the moment the clock reads 03:30), and a
// time it repeats in autumn is the first of its two moments, when the clock
// first reads it.
#include <QDateTime>
#include <functional>
#include <libical/ical.h>

namespace lembrix::store::exchange {

// `wall` is the date and time counted as if they were UTC; `offsetAt` gives
// the zone's offset from UTC, in seconds, at a moment. Seconds since 1970.
qint64 momentOfWallTime(qint64 wall, const std::function<int(qint64)>& offsetAt);

// A date-time of an iCalendar zone (its `zone` set): its moment.
qint64 momentOf(const icaltimetype& t);

// A day and time of this machine's zone: its moment, in UTC.
QDateTime localMoment(const QDate& day, const QTime& time);

} // namespace lembrix::store::exchange
