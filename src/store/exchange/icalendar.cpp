#include "store/exchange/icalendar.h"
#include "store/exchange/wall_time.h"

#include <QStringDecoder>
#include <algorithm>
#include <libical/ical.h>
#include <map>
#include <memory>
#include <set>

namespace lembrix::store::exchange {

namespace {

// More occurrences than this in the window is a rule gone astray, not a
// calendar; and so is a file that gives more appointments than this in all.
constexpr size_t maxOccurrences = 100000;
// A rule is followed from its start when it counts its occurrences; one that
// takes more steps than this to get through the window (every second since
// long ago) is refused rather than followed for hours.
constexpr size_t maxRuleSteps = 1000000;

struct ComponentFree {
    void operator()(icalcomponent* c) const { icalcomponent_free(c); }
};
using ComponentPtr = std::unique_ptr<icalcomponent, ComponentFree>;

struct IteratorFree {
    void operator()(icalrecur_iterator* i) const { icalrecur_iterator_free(i); }
};
using IteratorPtr = std::unique_ptr<icalrecur_iterator, IteratorFree>;

[[noreturn]] void refuse(const QString& why) {
    throw ExchangeError(why);
}

// One event that cannot be used; the rest of the calendar still counts.
struct Unusable {
    QString why;
};

[[noreturn]] void unusable(const QString& why) {
    throw Unusable{why};
}

QString trimmedLine(const QByteArray& line) {
    return QString::fromLatin1(line.trimmed());
}

// The outline of the text: where each BEGIN:VEVENT stands, and how much of the
// text the calendar takes (text after the last END:VCALENDAR is left out).
struct Outline {
    std::vector<int> events;
    qsizetype length = 0;
    int trailingLine = 0; // the first line of text after END:VCALENDAR, or 0
};

Outline outline(const QByteArray& data) {
    const QList<QByteArray> lines = data.split('\n');
    int first = -1, last = -1, end = -1;
    Outline o;
    qsizetype offset = 0, endOffset = 0;
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = trimmedLine(lines[i]);
        offset += lines[i].size() + 1;
        if (line.isEmpty())
            continue;
        if (first < 0)
            first = i;
        last = i;
        if (line.compare(QLatin1String("BEGIN:VEVENT"), Qt::CaseInsensitive) == 0)
            o.events.push_back(i + 1);
        else if (line.compare(QLatin1String("END:VCALENDAR"), Qt::CaseInsensitive) == 0) {
            end = i;
            endOffset = std::min(offset, data.size());
        }
    }
    if (first < 0 ||
        trimmedLine(lines[first]).compare(QLatin1String("BEGIN:VCALENDAR"), Qt::CaseInsensitive))
        refuse(QStringLiteral("not an iCalendar file: it does not begin with BEGIN:VCALENDAR"));
    if (end < 0)
        refuse(QStringLiteral("line %1: the file is cut short, it ends before END:VCALENDAR")
                   .arg(last + 1));
    o.length = endOffset;
    if (last > end) {
        for (int i = end + 1; i <= last && !o.trailingLine; ++i)
            if (!trimmedLine(lines[i]).isEmpty())
                o.trailingLine = i + 1;
        std::erase_if(o.events, [&](int line) { return line > end + 1; });
    }
    return o;
}

QString utf8(const char* text) {
    return text ? QString::fromUtf8(text) : QString();
}

QDateTime toMinute(const QDateTime& moment) {
    return QDateTime(moment.date(), QTime(moment.time().hour(), moment.time().minute()));
}

// The local wall-clock moment of a time: a zoned or UTC time is converted
// (one its zone skips or repeats as momentOf says), a floating one is already
// local, a date starts at 00:00.
QDateTime localOf(const icaltimetype& t) {
    if (t.is_date)
        return QDateTime(QDate(t.year, t.month, t.day), QTime(0, 0));
    if (t.zone)
        return QDateTime::fromSecsSinceEpoch(momentOf(t));
    return QDateTime(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second));
}

// One VEVENT and what the messages say of it.
struct Event {
    icalcomponent* calendar;
    icalcomponent* event;
    QString where;
    QString summary;

    QString named() const {
        const QString shown =
            summary.size() > 40 ? summary.left(40) + QStringLiteral("…") : summary;
        return QStringLiteral("%1: the event \"%2\"").arg(where, shown);
    }
};

class Reader {
public:
    Reader(const QDate& from, const QDate& to, const ReadOptions& options)
        : from_(from), to_(to), options_(options) {}

    Parsed read(QByteArray data) {
        if (data.startsWith("\xEF\xBB\xBF"))
            data.remove(0, 3);
        const Outline o = outline(data);
        const std::vector<int>& eventLines = o.events;
        if (o.trailingLine) {
            data.truncate(o.length);
            parsed_.notes << QStringLiteral("line %1: text after END:VCALENDAR is ignored")
                                 .arg(o.trailingLine);
        }
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString text = decoder(data);
        if (decoder.hasError())
            refuse(QStringLiteral("the file is not UTF-8 text"));

        icalerror_set_errors_are_fatal(0);
        const ComponentPtr root(icalparser_parse_string(data.constData()));
        if (!root)
            refuse(QStringLiteral("the file cannot be read as iCalendar; it may be cut short"));
        std::vector<Event> events;
        for (icalcomponent* calendar : calendars(root.get()))
            for (icalcomponent* e =
                     icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT);
                 e; e = icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT)) {
                const size_t n = events.size();
                const QString where = n < eventLines.size()
                                          ? QStringLiteral("line %1").arg(eventLines[n])
                                          : QStringLiteral("event %1").arg(n + 1);
                events.push_back({calendar, e, where, utf8(icalcomponent_get_summary(e))});
            }

        for (const Event& e : events)
            if (icalcomponent_get_first_property(e.event, ICAL_RECURRENCEID_PROPERTY) &&
                readable(e))
                overridden_[utf8(icalcomponent_get_uid(e.event))].insert(
                    toMinute(localOf(propertyTime(e, ICAL_RECURRENCEID_PROPERTY))));
        for (const Event& e : events) {
            parsed_.alarms += icalcomponent_count_components(e.event, ICAL_VALARM_COMPONENT);
            const size_t before = parsed_.appointments.size();
            try {
                add(e);
            } catch (const Unusable& u) {
                parsed_.appointments.resize(before);
                parsed_.notes << u.why + QStringLiteral("; skipped");
                ++parsed_.unusable;
            }
        }
        return std::move(parsed_);
    }

private:
    static std::vector<icalcomponent*> calendars(icalcomponent* root) {
        if (icalcomponent_isa(root) == ICAL_VCALENDAR_COMPONENT)
            return {root};
        std::vector<icalcomponent*> all;
        for (icalcomponent* c = icalcomponent_get_first_component(root, ICAL_VCALENDAR_COMPONENT);
             c; c = icalcomponent_get_next_component(root, ICAL_VCALENDAR_COMPONENT))
            all.push_back(c);
        return all;
    }

    // The time of a property with its TZID resolved: the calendar's own
    // VTIMEZONE first, then the system's zone of that name.
    icaltimetype resolved(const Event& e, icalproperty* p, icaltimetype t) {
        icalparameter* tzid = icalproperty_get_first_parameter(p, ICAL_TZID_PARAMETER);
        if (t.zone || t.is_date || !tzid)
            return t;
        const char* id = icalparameter_get_tzid(tzid);
        icaltimezone* zone = icalcomponent_get_timezone(e.calendar, id);
        if (!zone)
            zone = icaltimezone_get_builtin_timezone_from_tzid(id);
        if (!zone)
            zone = icaltimezone_get_builtin_timezone(id);
        if (zone)
            t.zone = zone;
        else if (unknownZones_.insert(e.where + id).second)
            parsed_.notes << QStringLiteral("%1: the time zone %2 is not known; its times are "
                                            "taken as local times")
                                 .arg(e.where, utf8(id));
        return t;
    }

    icaltimetype propertyTime(const Event& e, icalproperty_kind kind) {
        icalproperty* p = icalcomponent_get_first_property(e.event, kind);
        return resolved(e, p,
                        kind == ICAL_DTSTART_PROPERTY ? icalproperty_get_dtstart(p)
                                                      : icalproperty_get_recurrenceid(p));
    }

    bool readable(const Event& e) {
        try {
            checkErrors(e);
            return true;
        } catch (const Unusable&) {
            return false;
        }
    }

    // A property that libical could not read and that the import needs.
    void checkErrors(const Event& e) {
        static const char* const needed[] = {"DTSTART", "RRULE", "RDATE", "EXDATE",
                                             "RECURRENCE-ID"};
        for (icalproperty* p = icalcomponent_get_first_property(e.event, ICAL_XLICERROR_PROPERTY);
             p; p = icalcomponent_get_next_property(e.event, ICAL_XLICERROR_PROPERTY)) {
            const QString error = utf8(icalproperty_get_xlicerror(p));
            for (const char* name : needed)
                if (error.contains(QLatin1String(name) + QLatin1String(" property")))
                    unusable(QStringLiteral("%1 cannot be read: %2").arg(e.named(), error));
        }
    }

    bool inWindow(const QDate& day) const { return day >= from_ && day <= to_; }

    void add(const Event& e) {
        checkErrors(e);
        if (!icalcomponent_get_first_property(e.event, ICAL_DTSTART_PROPERTY))
            unusable(QStringLiteral("%1 has no start (DTSTART)").arg(e.named()));
        if (icalcomponent_get_status(e.event) == ICAL_STATUS_CANCELLED) {
            ++parsed_.cancelled;
            return;
        }
        const icaltimetype start = propertyTime(e, ICAL_DTSTART_PROPERTY);
        if (start.is_date) {
            // A day without a time has no moment to remind at.
            parsed_.notes << QStringLiteral("%1 lasts all day; skipped").arg(e.named());
            ++parsed_.allDay;
            return;
        }
        bool cut = false;
        const QString description = fitDescription(e.summary, &cut);
        if (cut)
            parsed_.notes << QStringLiteral("%1: the description is cut to %2 characters")
                                 .arg(e.named())
                                 .arg(descriptionWidth());

        const bool isOverride =
            icalcomponent_get_first_property(e.event, ICAL_RECURRENCEID_PROPERTY);
        const bool repeats = icalcomponent_get_first_property(e.event, ICAL_RRULE_PROPERTY) ||
                             icalcomponent_get_first_property(e.event, ICAL_RDATE_PROPERTY);
        std::set<QDateTime> moments;
        if (isOverride || !repeats) {
            const QDateTime moment = toMinute(localOf(start));
            if (!isOverride || inWindow(moment.date()))
                moments.insert(moment);
        } else {
            moments = occurrences(e, start);
        }
        if (options_.earlier + parsed_.appointments.size() + moments.size() > maxOccurrences)
            throw TooManyAppointments(
                QStringLiteral("the file gives more than %1 appointments from %2 to %3")
                    .arg(maxOccurrences)
                    .arg(dayText(from_), dayText(to_)));
        for (const QDateTime& m : moments)
            parsed_.appointments.push_back(
                {{m.date(), m.time(), description}, e.where, isOverride || repeats});
        if (repeats && !isOverride)
            ++parsed_.repeating;
    }

    // Every occurrence of a repeating event in the window: its start, the
    // dates of its rules and RDATEs, less its EXDATEs and the occurrences that
    // other events of the same UID replace.
    std::set<QDateTime> occurrences(const Event& e, const icaltimetype& start) {
        std::set<QDateTime> found;
        auto consider = [&](const icaltimetype& t) {
            const QDateTime m = toMinute(localOf(t));
            if (!inWindow(m.date()))
                return;
            found.insert(m);
            if (found.size() > maxOccurrences)
                unusable(QStringLiteral("%1 repeats more than %2 times from %3 to %4")
                             .arg(e.named())
                             .arg(maxOccurrences)
                             .arg(dayText(from_), dayText(to_)));
        };
        consider(start);

        for (icalproperty* p = icalcomponent_get_first_property(e.event, ICAL_RRULE_PROPERTY); p;
             p = icalcomponent_get_next_property(e.event, ICAL_RRULE_PROPERTY)) {
            const icalrecurrencetype rule = icalproperty_get_rrule(p);
            const IteratorPtr it(icalrecur_iterator_new(rule, start));
            if (!it)
                unusable(QStringLiteral("%1 has a repetition rule that cannot be followed")
                             .arg(e.named()));
            // Skip to a day before the window; a day's margin covers any zone offset.
            icaltimetype windowStart = start;
            const QDate before = from_.addDays(-1);
            windowStart.year = before.year();
            windowStart.month = before.month();
            windowStart.day = before.day();
            if (rule.count == 0 && icaltime_compare(start, windowStart) < 0)
                icalrecur_iterator_set_start(it.get(), windowStart);
            const QDate past = to_.addDays(1);
            size_t steps = 0;
            for (icaltimetype t = icalrecur_iterator_next(it.get()); !icaltime_is_null_time(t);
                 t = icalrecur_iterator_next(it.get())) {
                if (localOf(t).date() > past)
                    break;
                if (++steps > maxRuleSteps)
                    unusable(QStringLiteral("%1 repeats too often to follow: more than %2 "
                                            "repetitions up to %3")
                                 .arg(e.named())
                                 .arg(maxRuleSteps)
                                 .arg(dayText(to_)));
                consider(t);
            }
        }
        for (icalproperty* p = icalcomponent_get_first_property(e.event, ICAL_RDATE_PROPERTY); p;
             p = icalcomponent_get_next_property(e.event, ICAL_RDATE_PROPERTY)) {
            const icaldatetimeperiodtype r = icalproperty_get_rdate(p);
            consider(resolved(e, p, icaltime_is_null_time(r.time) ? r.period.start : r.time));
        }
        for (icalproperty* p = icalcomponent_get_first_property(e.event, ICAL_EXDATE_PROPERTY); p;
             p = icalcomponent_get_next_property(e.event, ICAL_EXDATE_PROPERTY)) {
            const icaltimetype x = resolved(e, p, icalproperty_get_exdate(p));
            const QDateTime m = toMinute(localOf(x));
            std::erase_if(found, [&](const QDateTime& o) {
                return x.is_date ? o.date() == m.date() : o == m;
            });
        }
        const auto replaced = overridden_.find(utf8(icalcomponent_get_uid(e.event)));
        if (replaced != overridden_.end())
            for (const QDateTime& m : replaced->second)
                found.erase(m);
        return found;
    }

    const QDate from_, to_;
    const ReadOptions options_;
    Parsed parsed_;
    std::map<QString, std::set<QDateTime>> overridden_; // by UID
    std::set<QString> unknownZones_;
};

} // namespace

QByteArray writeICalendar(const std::vector<Appointment>& appointments, const QDateTime& stamp) {
    const ComponentPtr calendar(icalcomponent_new_vcalendar());
    icalcomponent_add_property(calendar.get(), icalproperty_new_version("2.0"));
    icalcomponent_add_property(calendar.get(),
                               icalproperty_new_prodid("-//Lembrix//lembrix-db//PT-BR"));
    const icaltimetype dtstamp =
        icaltime_from_timet_with_zone(stamp.toSecsSinceEpoch(), 0, icaltimezone_get_utc_timezone());
    for (const Appointment& a : appointments) {
        icaltimetype start = icaltime_null_time();
        start.year = a.day.year();
        start.month = a.day.month();
        start.day = a.day.day();
        start.hour = a.time.hour();
        start.minute = a.time.minute();
        const QByteArray uid =
            (a.day.toString(QStringLiteral("yyyyMMdd")) + 'T' +
             a.time.toString(QStringLiteral("HHmm")) + QStringLiteral("00-lembrix"))
                .toUtf8();
        icalcomponent* event = icalcomponent_new_vevent();
        icalcomponent_add_property(event, icalproperty_new_uid(uid.constData()));
        icalcomponent_add_property(event, icalproperty_new_dtstamp(dtstamp));
        icalcomponent_add_property(event, icalproperty_new_dtstart(start));
        if (!a.description.isEmpty()) // an empty SUMMARY is an error to readers
            icalcomponent_add_property(
                event, icalproperty_new_summary(a.description.toUtf8().constData()));
        icalcomponent_add_component(calendar.get(), event);
    }
    char* text = icalcomponent_as_ical_string_r(calendar.get());
    QByteArray data(text);
    free(text);
    return data;
}

size_t maxAppointments() {
    return maxOccurrences;
}

Parsed readICalendar(const QByteArray& data, const QDate& from, const QDate& to,
                     const ReadOptions& options) {
    return Reader(from, to, options).read(data);
}

} // namespace lembrix::store::exchange
