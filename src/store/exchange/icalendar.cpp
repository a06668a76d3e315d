#include "store/exchange/icalendar.h"
#include "platform/sys/formats.h"
#include "store/exchange/wall_time.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <algorithm>
#include <chrono>
#include <libical/ical.h>
#include <map>
#include <memory>
#include <set>

namespace lembrix::store::exchange {

QByteArray contentName(const QByteArray& line) {
    qsizetype end = 0;
    while (end < line.size() && line[end] != ':' && line[end] != ';')
        ++end;
    return line.left(end).trimmed().toUpper();
}

qsizetype valueStart(const QByteArray& line) {
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == '"')
            quoted = !quoted;
        else if (line[i] == ':' && !quoted)
            return i + 1;
    }
    return -1;
}

namespace {

// More occurrences than this in the window is a rule gone astray, not a
// calendar; and so is a file that gives more appointments than this in all.
constexpr size_t maxOccurrences = 100000;
// A rule is followed from its start when it counts its occurrences; one that
// takes more steps than this to get through the window (every second since
// long ago) is refused rather than followed for hours.
constexpr size_t maxRuleSteps = 1000000;

// Freeing a component frees what it contains, so the events and properties taken from it are plain
// pointers, valid only as long as their root lives.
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

// Unusable does not derive from Error, so it has to be caught inside Reader: read() makes a note
// of it and readable() answers false.
[[noreturn]] void unusable(const QString& why) {
    throw Unusable{why};
}

// Trimming drops the '\r' that a split at '\n' leaves. Latin-1 gives one character per byte, so
// this works before the text has been checked as UTF-8.
QString trimmedLine(const QByteArray& line) {
    return QString::fromLatin1(line.trimmed());
}

// A line that begins an event as libical reads one: blanks after BEGIN, any
// case, and more after VEVENT on the line ("BEGIN:VEVENT;X=1", "BEGIN:vevent x").
bool beginsEvent(const QString& line) {
    static const QRegularExpression begin(QStringLiteral("^BEGIN\\s*:\\s*VEVENT"),
                                          QRegularExpression::CaseInsensitiveOption);
    return line.startsWith(QLatin1String("BEGIN"), Qt::CaseInsensitive) &&
           begin.match(line).hasMatch();
}

// The outline of the text: where each BEGIN:VEVENT stands, and how much of the
// text the calendar takes (text after the last END:VCALENDAR is left out).
struct Outline {
    // Line numbers counting from 1, in file order; read() matches them by position with the events
    // libical gives.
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
        if (beginsEvent(line))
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

// The content lines of a text, unfolded, without their line ends.
std::vector<QByteArray> unfolded(const QByteArray& data) {
    std::vector<QByteArray> lines;
    for (QByteArray line : data.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (!lines.empty() && (line.startsWith(' ') || line.startsWith('\t')))
            lines.back() += line.mid(1);
        else
            lines.push_back(line);
    }
    return lines;
}

QByteArray valueOf(const QByteArray& line) {
    const qsizetype start = valueStart(line);
    return start < 0 ? QByteArray() : line.mid(start);
}

QString unescapedText(const QByteArray& value) {
    QByteArray out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            const char next = value[++i];
            out += next == 'n' || next == 'N' ? '\n' : next;
        } else {
            out += value[i];
        }
    }
    return QString::fromUtf8(out);
}

// The SUMMARY of each event of the calendars, in order, as the text gives it:
// libical drops the blanks around a value, and a description may begin or
// end with blanks.
std::vector<QString> rawSummaries(const QByteArray& data) {
    std::vector<QString> summaries;
    int depth = 0;
    bool inEvent = false, summarySeen = false;
    for (const QByteArray& line : unfolded(data)) {
        const QByteArray name = contentName(line);
        if (name == "BEGIN") {
            ++depth;
            if (depth == 2 && valueOf(line).trimmed().toUpper().startsWith("VEVENT")) {
                inEvent = true;
                summarySeen = false;
                summaries.emplace_back();
            }
        } else if (name == "END") {
            if (depth == 2)
                inEvent = false;
            depth = std::max(depth - 1, 0);
        } else if (inEvent && depth == 2 && name == "SUMMARY" && !summarySeen) {
            summaries.back() = unescapedText(valueOf(line));
            summarySeen = true;
        }
    }
    return summaries;
}

// A date or date-time as the text gives it, for messages.
QString written(const icaltimetype& t) {
    return t.is_date ? QString::asprintf("%04d%02d%02d", t.year, t.month, t.day)
                     : QString::asprintf("%04d%02d%02dT%02d%02d%02d%s", t.year, t.month, t.day,
                                         t.hour, t.minute, t.second, icaltime_is_utc(t) ? "Z" : "");
}

// Whether the date and time exist: libical takes any two digits as a month, a
// day, an hour..., and 30 February or 24:61 would be carried on as another day
// or as midnight. Second 60 (a leap second, which iCalendar allows) exists.
bool exists(const icaltimetype& t) {
    using namespace std::chrono;
    if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31)
        return false;
    if (!year_month_day(year(t.year), month(unsigned(t.month)), day(unsigned(t.day))).ok())
        return false;
    return t.is_date || (t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59 &&
                         t.second >= 0 && t.second <= 60);
}

// Seconds are dropped so that starts, exceptions and replaced occurrences can be compared for
// equality at the precision an appointment has.
QDateTime toMinute(const QDateTime& moment) {
    return QDateTime(moment.date(), QTime(moment.time().hour(), moment.time().minute()));
}

// The local wall-clock moment of a time: a zoned or UTC time is converted
// (one its zone skips or repeats as momentOf says), a floating one is already
// local, a date starts at 00:00.
QDateTime localOf(icaltimetype t) {
    // A leap second is the last second of its minute: the minute stays.
    t.second = std::min(t.second, 59);
    if (t.is_date)
        return QDateTime(QDate(t.year, t.month, t.day), QTime(0, 0));
    if (t.zone)
        return QDateTime::fromSecsSinceEpoch(momentOf(t));
    return QDateTime(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second));
}

// One VEVENT and what the messages say of it.
struct Event {
    // The calendar the event stands in, where its own time zones are looked up. Both pointers
    // belong to the parsed root in Reader::read().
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
        const std::vector<QString> raw = rawSummaries(data);
        if (raw.size() == events.size())
            for (size_t n = 0; n < events.size(); ++n)
                if (raw[n] != events[n].summary && raw[n].trimmed() == events[n].summary)
                    events[n].summary = raw[n];

        for (const Event& e : events)
            if (icalcomponent_get_first_property(e.event, ICAL_RECURRENCEID_PROPERTY) &&
                readable(e)) {
                try {
                    overridden_[utf8(icalcomponent_get_uid(e.event))].insert(
                        toMinute(localOf(propertyTime(e, ICAL_RECURRENCEID_PROPERTY))));
                } catch (const Unusable&) {
                    // Said when the event itself is read.
                }
            }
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
    // libical puts several top-level calendars under a root component of its own, while a single
    // calendar is itself the root.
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
        // The first lookup is for libical's own prefixed identifiers, the second for plain names
        // such as America/Sao_Paulo.
        if (!zone)
            zone = icaltimezone_get_builtin_timezone_from_tzid(id);
        if (!zone)
            zone = icaltimezone_get_builtin_timezone(id);
        // An unknown zone leaves `t` without one, so localOf() takes it as local. The set limits
        // the note to one for an event and zone, though several properties of the event may ask.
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
        return checked(e, p,
                       resolved(e, p,
                                kind == ICAL_DTSTART_PROPERTY ? icalproperty_get_dtstart(p)
                                                              : icalproperty_get_recurrenceid(p)));
    }

    // A time that does not exist makes the event unusable, never another day.
    static icaltimetype checked(const Event& e, icalproperty* p, const icaltimetype& t) {
        if (!exists(t))
            unusable(QStringLiteral("%1: its %2 %3 is no date and time that exists")
                         .arg(e.named(), utf8(icalproperty_get_property_name(p)), written(t)));
        return t;
    }

    // The local minute of a time, within the years the table holds.
    static QDateTime tableMinute(const Event& e, const icaltimetype& t) {
        // By its date alone: a wall time the zone skips is no valid QDateTime.
        QDateTime m = toMinute(localOf(t));
        if (!m.date().isValid() || m.date().year() < 1 || m.date().year() > 9999)
            unusable(QStringLiteral("%1 starts at %2, outside the years 1 to 9999 that the "
                                    "table holds")
                         .arg(e.named(), written(t)));
        return m;
    }

    // Lets the first pass in read() test an event silently; add() repeats the check and its
    // exception becomes the note.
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
        // libical keeps a value it could not parse as an error property whose text names the
        // source, so the test below looks for "DTSTART property" and the like. Errors in other
        // properties do not cost the event.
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
            const QDateTime moment = tableMinute(e, start);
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
            consider(checked(
                e, p, resolved(e, p, icaltime_is_null_time(r.time) ? r.period.start : r.time)));
        }
        for (icalproperty* p = icalcomponent_get_first_property(e.event, ICAL_EXDATE_PROPERTY); p;
             p = icalcomponent_get_next_property(e.event, ICAL_EXDATE_PROPERTY)) {
            const icaltimetype x = checked(e, p, resolved(e, p, icalproperty_get_exdate(p)));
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

QByteArray foldedLine(const QByteArray& line, const QByteArray& eol) {
    QByteArray out;
    qsizetype at = 0, width = 75;
    while (line.size() - at > width) {
        qsizetype cut = at + width;
        while (cut > at && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80)
            --cut;
        if (cut == at) // no character starts in reach: not UTF-8, cut where it stands
            cut = at + width;
        out += line.mid(at, cut - at) + eol + ' ';
        at = cut;
        width = 74;
    }
    return out + line.mid(at) + eol;
}

QByteArray escapedText(const QString& text) {
    QString s = text;
    s.replace('\\', QLatin1String("\\\\"))
        .replace(';', QLatin1String("\\;"))
        .replace(',', QLatin1String("\\,"))
        .replace('\n', QLatin1String("\\n"));
    return s.toUtf8();
}

QByteArray floatingTime(const QDate& day, const QTime& time) {
    return QString::asprintf("%04d%02d%02dT%02d%02d%02d", day.year(), day.month(), day.day(),
                             time.hour(), time.minute(), time.second())
        .toLatin1();
}

std::optional<QByteArray> utcTime(qint64 moment) {
    using namespace std::chrono;
    constexpr qint64 secondsADay = qint64{24} * 60 * 60;
    const qint64 days = moment >= 0 ? moment / secondsADay : -((-moment - 1) / secondsADay) - 1;
    const qint64 second = moment - days * secondsADay;
    // Years as iCalendar counts them: 0000 is the year before 0001.
    const year_month_day d{sys_days{std::chrono::days{days}}};
    const int y = int(d.year());
    if (y < 0 || y > 9999)
        return std::nullopt;
    return QString::asprintf("%04d%02u%02uT%02lld%02lld%02lldZ", y, unsigned(d.month()),
                             unsigned(d.day()), second / 3600, second / 60 % 60, second % 60)
        .toLatin1();
}

qsizetype uncarriedCharacter(const QString& description) {
    for (qsizetype i = 0; i < description.size(); ++i) {
        const QChar c = description[i];
        if (c.category() == QChar::Other_Control && c != '\t' && c != '\n')
            return i;
    }
    return -1;
}

QByteArray writeICalendar(const std::vector<Appointment>& appointments, const QDateTime& stamp) {
    const QByteArray dtstamp =
        "DTSTAMP:" + utcTime(stamp.toSecsSinceEpoch()).value_or(QByteArray());
    QByteArray out = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Lembrix//lembrix-db//PT-BR\r\n";
    for (const Appointment& a : appointments) {
        if (const qsizetype at = uncarriedCharacter(a.description); at >= 0)
            refuse(QStringLiteral("the appointment %1 %2 \"%3\" holds a control character "
                                  "(U+%4, character %5 of its description) that iCalendar "
                                  "cannot carry")
                       .arg(dayText(a.day), timeText(a.time), platform::oneLine(a.description))
                       .arg(a.description[at].unicode(), 4, 16, QChar('0'))
                       .arg(at + 1));
        const QByteArray start = floatingTime(a.day, QTime(a.time.hour(), a.time.minute()));
        out += "BEGIN:VEVENT\r\n";
        out += foldedLine("UID:" + start + "-lembrix");
        out += dtstamp + "\r\n";
        out += "DTSTART:" + start + "\r\n";
        if (!a.description.isEmpty()) // an empty SUMMARY is an error to readers
            out += foldedLine("SUMMARY:" + escapedText(a.description));
        out += "END:VEVENT\r\n";
    }
    return out + "END:VCALENDAR\r\n";
}

size_t maxAppointments() {
    return maxOccurrences;
}

Parsed readICalendar(const QByteArray& data, const QDate& from, const QDate& to,
                     const ReadOptions& options) {
    // read() takes the data by value, so removing the mark or the trailing text leaves the
    // caller's bytes unchanged.
    return Reader(from, to, options).read(data);
}

} // namespace lembrix::store::exchange
