#include "sync/event_data.h"
#include "store/exchange/icalendar.h"

#include <libical/ical.h>
#include <memory>

namespace lembrix::sync {

using store::exchange::Appointment;

namespace {

struct ComponentFree {
    void operator()(icalcomponent* c) const { icalcomponent_free(c); }
};
using ComponentPtr = std::unique_ptr<icalcomponent, ComponentFree>;

icaltimetype utc(const QDateTime& moment) {
    return icaltime_from_timet_with_zone(moment.toSecsSinceEpoch(), 0,
                                         icaltimezone_get_utc_timezone());
}

icaltimetype startOf(const Appointment& a) {
    return utc(QDateTime(a.day, QTime(a.time.hour(), a.time.minute())));
}

QByteArray text(icalcomponent* c) {
    char* s = icalcomponent_as_ical_string_r(c);
    QByteArray data(s);
    free(s);
    return data;
}

void setSummary(icalcomponent* event, const QString& description) {
    while (icalproperty* p = icalcomponent_get_first_property(event, ICAL_SUMMARY_PROPERTY)) {
        icalcomponent_remove_property(event, p);
        icalproperty_free(p);
    }
    if (!description.isEmpty()) // an empty SUMMARY is an error to readers
        icalcomponent_add_property(event,
                                   icalproperty_new_summary(description.toUtf8().constData()));
}

void replaceProperty(icalcomponent* event, icalproperty_kind kind, icalproperty* with) {
    while (icalproperty* p = icalcomponent_get_first_property(event, kind)) {
        icalcomponent_remove_property(event, p);
        icalproperty_free(p);
    }
    if (with)
        icalcomponent_add_property(event, with);
}

} // namespace

ServerEvent readServerEvent(const QByteArray& data, const QDate& from, const QDate& to) {
    ServerEvent e;
    try {
        const store::exchange::Parsed parsed =
            store::exchange::readICalendar(data, from, to, {.allDayEvents = false});
        for (const store::exchange::Incoming& in : parsed.appointments) {
            e.occurrences.push_back(in.appointment);
            e.repeating = e.repeating || in.repeating;
        }
        e.notes = parsed.notes;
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
    const ComponentPtr calendar(icalcomponent_new_vcalendar());
    icalcomponent_add_property(calendar.get(), icalproperty_new_version("2.0"));
    icalcomponent_add_property(calendar.get(),
                               icalproperty_new_prodid("-//Lembrix//lembrix-db//PT-BR"));
    icalcomponent* event = icalcomponent_new_vevent();
    icalcomponent_add_property(event, icalproperty_new_uid(uid.toUtf8().constData()));
    icalcomponent_add_property(event, icalproperty_new_dtstamp(utc(stamp)));
    icalcomponent_add_property(event, icalproperty_new_dtstart(startOf(a)));
    setSummary(event, a.description);
    icalcomponent_add_component(calendar.get(), event);
    return text(calendar.get());
}

QByteArray changedEventData(const QByteArray& data, const Appointment& a, const QDateTime& stamp) {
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
    // Keep the length: an end becomes a duration, which needs no zone.
    const icaltimetype oldStart = icalcomponent_get_dtstart(event);
    if (icalcomponent_get_first_property(event, ICAL_DTEND_PROPERTY)) {
        const icaltimetype oldEnd = icalcomponent_get_dtend(event);
        const icaldurationtype length = icaltime_subtract(oldEnd, oldStart);
        replaceProperty(event, ICAL_DTEND_PROPERTY, nullptr);
        replaceProperty(event, ICAL_DURATION_PROPERTY, icalproperty_new_duration(length));
    }
    replaceProperty(event, ICAL_DTSTART_PROPERTY, icalproperty_new_dtstart(startOf(a)));
    replaceProperty(event, ICAL_DTSTAMP_PROPERTY, icalproperty_new_dtstamp(utc(stamp)));
    icalproperty* seq = icalcomponent_get_first_property(event, ICAL_SEQUENCE_PROPERTY);
    const int sequence = seq ? icalproperty_get_sequence(seq) + 1 : 1;
    replaceProperty(event, ICAL_SEQUENCE_PROPERTY, icalproperty_new_sequence(sequence));
    setSummary(event, a.description);
    return text(root.get());
}

} // namespace lembrix::sync
