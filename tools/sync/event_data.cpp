#include "sync/event_data.h"
#include "store/exchange/icalendar.h"
#include "store/exchange/wall_time.h"
#include "sync/plan.h"

#include <libical/ical.h>
#include <memory>

namespace lembrix::sync {

using store::exchange::Appointment;

namespace {

struct ComponentFree {
    void operator()(icalcomponent* c) const { icalcomponent_free(c); }
};
using ComponentPtr = std::unique_ptr<icalcomponent, ComponentFree>;

// The zero asks for a date-time, not a bare date; the seconds since the epoch already account for
// whatever zone `moment` is in.
icaltimetype utc(const QDateTime& moment) {
    return icaltime_from_timet_with_zone(moment.toSecsSinceEpoch(), 0,
                                         icaltimezone_get_utc_timezone());
}

// The _r form gives a string the caller owns, hence the copy and then the free.
QByteArray text(icalcomponent* c) {
    char* s = icalcomponent_as_ical_string_r(c);
    QByteArray data(s);
    free(s);
    return data;
}

} // namespace

Appointment appointmentAt(const Key& k, const QString& description) {
    return {QDate::fromJulianDay(k.first), QTime::fromString(k.second, QStringLiteral("HH:mm")),
            description};
}

QDateTime momentOf(const Appointment& a) {
    return store::exchange::localMoment(a.day, QTime(a.time.hour(), a.time.minute()));
}

ServerEvent readServerEvent(const QByteArray& data, const QDate& from, const QDate& to,
                            size_t earlier) {
    ServerEvent e;
    try {
        const store::exchange::Parsed parsed =
            store::exchange::readICalendar(data, from, to, {.earlier = earlier});
        for (const store::exchange::Incoming& in : parsed.appointments) {
            e.occurrences.push_back(in.appointment);
            e.repeating = e.repeating || in.repeating;
        }
        e.notes = parsed.notes;
        // An event that cannot be used (a start that does not exist, one this
        // side cannot hold) is left as it is: no appointment is removed here,
        // or replaced on the server, over data this side cannot read.
        e.unreadable = parsed.unusable > 0;
    } catch (const store::exchange::TooManyAppointments&) {
        throw; // the whole calendar's fault, not this event's
    } catch (const store::exchange::ExchangeError& error) {
        e.unreadable = true;
        e.notes << error.message();
    }
    if (!e.repeating) {
        // A repeating event with no occurrence in the window is still one.
        icalerror_set_errors_are_fatal(0);
        const ComponentPtr root(icalparser_parse_string(data.constData()));
        icalcomponent* ev =
            root ? icalcomponent_get_first_component(root.get(), ICAL_VEVENT_COMPONENT) : nullptr;
        e.repeating = ev && (icalcomponent_get_first_property(ev, ICAL_RRULE_PROPERTY) ||
                             icalcomponent_get_first_property(ev, ICAL_RDATE_PROPERTY));
    }
    return e;
}

QByteArray newEventData(const QString& uid, const Appointment& a, const QDateTime& stamp) {
    using store::exchange::foldedLine;
    const QDateTime start = momentOf(a);
    const QDateTime end = start.addSecs(qint64(newEventMinutes) * 60);
    // In UTC, as phones expect; a moment whose year in UTC iCalendar cannot
    // write (the last hours of 9999 west of Greenwich) goes as the wall clock
    // here, which reads back as the same appointment, and an end past the
    // last second iCalendar writes is that second.
    const auto timeOf = [&a](const QDateTime& moment, qint64 after) -> QByteArray {
        if (const std::optional<QByteArray> t = store::exchange::utcTime(moment.toSecsSinceEpoch()))
            return *t;
        const QDateTime wall =
            QDateTime(a.day, QTime(a.time.hour(), a.time.minute()), Qt::UTC).addSecs(after);
        return wall.date().year() <= 9999 ? store::exchange::floatingTime(wall.date(), wall.time())
                                          : QByteArray("99991231T235959");
    };
    QByteArray out = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Lembrix//lembrix-db//PT-BR\r\n"
                     "BEGIN:VEVENT\r\n";
    out += foldedLine("UID:" + store::exchange::escapedText(uid));
    out += "DTSTAMP:" + store::exchange::utcTime(stamp.toSecsSinceEpoch()).value_or(QByteArray()) +
           "\r\n";
    out += "DTSTART:" + timeOf(start, 0) + "\r\n";
    // A reminder has no length of its own, but strict servers refuse an event
    // without one (or of none): it lasts newEventMinutes.
    out += "DTEND:" + timeOf(end, qint64(newEventMinutes) * 60) + "\r\n";
    if (!a.description.isEmpty()) // an empty SUMMARY is an error to readers
        out += foldedLine("SUMMARY:" + store::exchange::escapedText(a.description));
    return out + "END:VEVENT\r\nEND:VCALENDAR\r\n";
}

namespace {

// One content line, unfolded, with the physical lines it came from.
struct Line {
    QByteArray text;
    QByteArray raw;
};

// Joining every `raw` gives back the input byte for byte, which is what lets untouched lines be
// copied exactly. "SUMMARY:Din" followed by " ner" is one line: its text is "SUMMARY:Dinner", its
// raw both physical lines.
std::vector<Line> contentLines(const QByteArray& data) {
    std::vector<Line> lines;
    for (qsizetype at = 0; at < data.size();) {
        qsizetype end = data.indexOf('\n', at);
        end = end < 0 ? data.size() : end + 1;
        const QByteArray raw = data.mid(at, end - at);
        at = end;
        QByteArray text = raw;
        while (text.endsWith('\n') || text.endsWith('\r'))
            text.chop(1);
        // A blank at the start marks a continuation, and only that one blank is dropped. On the
        // very first line there is nothing to continue, so it stands alone.
        if (!lines.empty() && (raw.startsWith(' ') || raw.startsWith('\t'))) {
            lines.back().text += text.mid(1);
            lines.back().raw += raw;
        } else {
            lines.push_back({text, raw});
        }
    }
    return lines;
}

using store::exchange::valueStart;

// A date-time value as written: in UTC with a Z, else as its zone's wall clock.
QByteArray timeValue(const icaltimetype& t, bool inUtc) {
    return QString::asprintf("%04d%02d%02dT%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute,
                             t.second)
               .toLatin1() +
           (inUtc ? "Z" : "");
}

// How far a move takes an appointment: on the wall clock, and in absolute
// time (they differ across a change of offset).
struct Shift {
    qint64 wall = 0;
    qint64 absolute = 0;
};

Shift shiftBetween(const Key& from, const Key& to) {
    const Appointment x = appointmentAt(from), y = appointmentAt(to);
    return {QDateTime(x.day, x.time, Qt::UTC).secsTo(QDateTime(y.day, y.time, Qt::UTC)),
            momentOf(x).secsTo(momentOf(y))};
}

// A start or end moved along: a floating one, read as this machine's wall
// clock, as the wall clock moves; a zoned one by the absolute time, in its zone.
icaltimetype shifted(icaltimetype t, const Shift& shift) {
    if (!t.zone || t.is_date) {
        icaltime_adjust(&t, 0, 0, 0, int(shift.wall));
        return t;
    }
    const time_t moment = time_t(store::exchange::momentOf(t) + shift.absolute);
    return icaltime_from_timet_with_zone(moment, 0, const_cast<icaltimezone*>(t.zone));
}

// The event's data with the fields changed here written anew, line by line;
// empty when it has no start to move.
QByteArray rewritten(const QByteArray& data, const Key& from, const std::optional<Key>& to,
                     const std::optional<QString>& text, const QDateTime& stamp) {
    icalerror_set_errors_are_fatal(0);
    const ComponentPtr root(icalparser_parse_string(data.constData()));
    if (!root)
        return {};
    icalcomponent* event =
        icalcomponent_isa(root.get()) == ICAL_VEVENT_COMPONENT
            ? root.get()
            : icalcomponent_get_first_component(root.get(), ICAL_VEVENT_COMPONENT);
    if (!event || !icalcomponent_get_first_property(event, ICAL_DTSTART_PROPERTY))
        return {};
    const icaltimetype start = icalcomponent_get_dtstart(event);
    const bool hasEnd = icalcomponent_get_first_property(event, ICAL_DTEND_PROPERTY) != nullptr;
    const icaltimetype end = hasEnd ? icalcomponent_get_dtend(event) : icaltime_null_time();
    if (icaltime_is_null_time(start) || start.is_date)
        return {};
    icalproperty* seq = icalcomponent_get_first_property(event, ICAL_SEQUENCE_PROPERTY);
    const int sequence = seq ? icalproperty_get_sequence(seq) + 1 : 1;

    QByteArray newStart, newEnd;
    if (to) {
        const Shift shift = shiftBetween(from, *to);
        newStart = timeValue(shifted(start, shift), icaltime_is_utc(start));
        if (hasEnd)
            newEnd = timeValue(shifted(end, shift), icaltime_is_utc(end));
    }
    const QByteArray eol = data.contains("\r\n") ? "\r\n" : "\n";
    using store::exchange::foldedLine;
    const auto setValue = [&](const Line& l, const QByteArray& value) {
        const qsizetype v = valueStart(l.text);
        return foldedLine(l.text.left(v < 0 ? l.text.size() : v) + value, eol);
    };
    const QByteArray summary =
        text && !text->isEmpty() ? foldedLine("SUMMARY:" + store::exchange::escapedText(*text), eol)
                                 : QByteArray();

    QByteArray out;
    int depth = 0;           // of components inside the event
    bool inEvent = false;    // in the first event
    bool eventDone = false;  // past it
    bool summaryOut = false; // written or kept
    bool sequenceOut = false;
    for (const Line& l : contentLines(data)) {
        const QByteArray name = store::exchange::contentName(l.text);
        const QByteArray value = l.text.mid(valueStart(l.text)).trimmed().toUpper();
        // As libical reads it: more may follow VEVENT on the line.
        if (!inEvent && !eventDone && name == "BEGIN" && value.startsWith("VEVENT")) {
            inEvent = true;
            out += l.raw;
            continue;
        }
        if (!inEvent) {
            out += l.raw;
            continue;
        }
        if (name == "BEGIN") {
            ++depth;
        } else if (name == "END" && depth > 0) {
            --depth;
        } else if (name == "END") {
            if (!summaryOut && !summary.isEmpty())
                out += summary;
            if (!sequenceOut)
                out += foldedLine("SEQUENCE:" + QByteArray::number(sequence), eol);
            inEvent = false;
            eventDone = true;
        } else if (depth == 0) {
            if (name == "DTSTART" && to) {
                out += setValue(l, newStart);
                continue;
            }
            if (name == "DTEND" && to && hasEnd) {
                out += setValue(l, newEnd);
                continue;
            }
            if (name == "SUMMARY" && text) {
                if (!summaryOut)
                    out += summary;
                summaryOut = true;
                continue;
            }
            if (name == "SUMMARY")
                summaryOut = true;
            if (name == "DTSTAMP") {
                out += setValue(l, timeValue(utc(stamp), true));
                continue;
            }
            if (name == "SEQUENCE") {
                out += setValue(l, QByteArray::number(sequence));
                sequenceOut = true;
                continue;
            }
        }
        out += l.raw;
    }
    return out;
}

// Whether the data, read as the sync reads it, gives the one appointment meant.
bool readsAs(const QByteArray& data, const Key& key, const QString& description) {
    const QDate day = QDate::fromJulianDay(key.first);
    const ServerEvent e = readServerEvent(data, day.addDays(-1), day.addDays(1));
    return !e.unreadable && !e.repeating && e.occurrences.size() == 1 &&
           sameMoment(keyOf(e.occurrences.front()), key) &&
           e.occurrences.front().description == description;
}

} // namespace

QByteArray changedEventData(const QByteArray& data, const Key& from, const std::optional<Key>& to,
                            const std::optional<QString>& text, const QDateTime& stamp) {
    const QDate day = QDate::fromJulianDay(from.first);
    const ServerEvent before = readServerEvent(data, day.addDays(-1), day.addDays(1));
    if (before.unreadable || before.repeating || before.occurrences.size() != 1)
        return {};
    // What the event is to read as: what the table holds.
    bool cut = false;
    const QString description = text ? store::exchange::fitDescription(*text, &cut)
                                     : before.occurrences.front().description;
    const Key key = to.value_or(from);

    // Sent only once it reads back as meant: a line this rewrite does not
    // know as libical does could leave the old event in place. Then libical's
    // own text of the event, rewritten, where every line is of a known shape.
    QByteArray out = rewritten(data, from, to, text, stamp);
    if (readsAs(out, key, description))
        return out;
    icalerror_set_errors_are_fatal(0);
    const ComponentPtr root(icalparser_parse_string(data.constData()));
    if (!root)
        return {};
    out = rewritten(sync::text(root.get()), from, to, text, stamp);
    return readsAs(out, key, description) ? out : QByteArray();
}

} // namespace lembrix::sync
