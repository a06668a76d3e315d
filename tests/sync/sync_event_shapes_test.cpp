// Strange dates and event shapes on their way to and from the server: what is
// sent is what the table holds, and what cannot be read faithfully changes
// nothing on either side.
#include "store/exchange/icalendar.h"
#include "sync/event_data.h"
#include "sync/plan.h"

#include "support/in_zone.h"
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <time.h>

namespace lembrix::test {

namespace {

using store::exchange::Appointment;
using sync::Key;

const QDateTime stamp(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC);

using testing::InZone;

Key key(const QDate& day, const char* hora) {
    return {day.toJulianDay(), QString::fromLatin1(hora)};
}

// The one appointment the data gives, as the sync reads it; none when it
// gives none, several or cannot be read.
std::optional<Appointment> readBack(const QByteArray& data, const QDate& day) {
    const sync::ServerEvent e = sync::readServerEvent(data, day.addDays(-1), day.addDays(1));
    if (e.unreadable || e.occurrences.size() != 1)
        return std::nullopt;
    return e.occurrences.front();
}

QByteArray calendarOf(const QByteArray& eventLines) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\n" + eventLines + "END:VCALENDAR\r\n";
}

QByteArray eventWithStart(const QByteArray& start, const QByteArray& summary = "Consulta") {
    return calendarOf("BEGIN:VEVENT\r\nUID:e\r\nDTSTAMP:20240101T000000Z\r\nDTSTART" + start +
                      "\r\nSUMMARY:" + summary + "\r\nEND:VEVENT\r\n");
}

// An appointment made here reaches the server in any year the table holds and
// reads back as itself: never as the zeros libical writes past 3000, and at
// the edges of the years, where UTC is a year off, still the same minute.
TEST(SyncEventShapes, NewEventsOfAnyYearReadBackAsTheirAppointment) {
    const struct {
        const char* zone;
        QDate day;
        const char* hora;
        const char* start; // DTSTART as sent, when the case fixes it
    } cases[] = {
        {"America/Sao_Paulo", QDate(3027, 2, 1), "10:00", "DTSTART:30270201T130000Z"},
        {"America/Sao_Paulo", QDate(3001, 1, 1), "00:00", "DTSTART:30010101T030000Z"},
        {"America/Sao_Paulo", QDate(2027, 3, 5), "09:00", "DTSTART:20270305T120000Z"},
        {"America/Sao_Paulo", QDate(9999, 12, 31), "23:59", nullptr}, // UTC is in 10000
        {"Asia/Tokyo", QDate(1, 1, 1), "00:30", nullptr},             // UTC is in the year 0
        {"Europe/Berlin", QDate(1850, 6, 1), "10:00", nullptr},
        {"UTC", QDate(9999, 12, 31), "23:59", "DTSTART:99991231T235900Z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.day.toString("d/M/yyyy").toStdString());
        const InZone zone(c.zone);
        const Appointment a{c.day, QTime::fromString(c.hora, "HH:mm"), "Revisão anual"};
        const QByteArray data = sync::newEventData("u-1", a, stamp);
        EXPECT_FALSE(data.contains("00000000T")) << data.toStdString();
        static const QRegularExpression times("^DT(START|END|STAMP):(.*)$",
                                              QRegularExpression::MultilineOption);
        for (auto m = times.globalMatch(QString::fromUtf8(data).remove('\r')); m.hasNext();) {
            const QString value = m.next().captured(2);
            EXPECT_TRUE(QRegularExpression("^\\d{8}T\\d{6}Z?$").match(value).hasMatch())
                << value.toStdString();
        }
        if (c.start) {
            EXPECT_TRUE(data.contains(QByteArray(c.start) + "\r\n")) << data.toStdString();
        }
        const std::optional<Appointment> back = readBack(data, c.day);
        ASSERT_TRUE(back) << data.toStdString();
        EXPECT_EQ(sync::keyOf(*back), sync::keyOf(a)) << data.toStdString();
        EXPECT_EQ(back->description, a.description);
    }
}

// A server event the sync cannot read faithfully (a start libical wrote as
// zeros, a day or time that does not exist) is left as it is: its appointment
// here is neither deleted nor sent anew, even when it changed here.
TEST(SyncEventShapes, AnEventWhoseStartCannotBeReadChangesNothing) {
    const InZone zone("America/Sao_Paulo");
    const QDate day(2027, 3, 5);
    const Key k = key(day, "09:00");
    const QDate from(2027, 1, 1), to(2027, 12, 31);
    const char* const starts[] = {":00000000T000000", ":20270230T090000", ":20271305T090000",
                                  ":20270332T090000", ":20270305T240000", ":20270305T096100",
                                  ":00000305T090000"};
    for (const char* start : starts) {
        for (const char* here : {"Consulta", "Consulta, levar exames"}) {
            SCOPED_TRACE(std::string(start) + " / " + here);
            sync::Base base;
            base.events["/c/e.ics"] = {"1", eventWithStart(":20270305T090000"), false};
            base.links[k] = {"/c/e.ics", "Consulta"};
            sync::Changes listing;
            listing.complete = true;
            listing.members["/c/e.ics"] = "2";
            QStringList notes;
            const sync::ServerNow server = sync::serverView(
                base, listing, {{"/c/e.ics", {"2", eventWithStart(start)}}}, from, to, notes);
            const sync::Plan p = sync::makePlan(base, {{k, here}}, server, {from});
            EXPECT_TRUE(p.table.empty());
            EXPECT_TRUE(p.server.empty());
            EXPECT_EQ(p.tableDeletes, 0);
            EXPECT_TRUE(notes.join('\n').contains(QByteArray(start).mid(1)))
                << notes.join('\n').toStdString();
        }
    }
}

// libical takes any two digits as a month, day, hour or minute; such a start
// is refused, never another day or midnight. Second 60, a leap second, is the
// last second of its minute: the appointment keeps the minute and its day.
TEST(SyncEventShapes, ImpossibleTimesAreRefusedAndALeapSecondKeepsItsMinute) {
    const InZone zone("America/Sao_Paulo");
    const QDate day(2027, 2, 1);
    for (const char* start : {":20270230T100000", ":20271301T100000", ":20270132T100000",
                              ":20270201T240000", ":20270201T106100", ":20270201T100061",
                              ";TZID=Europe/Berlin:20270230T100000", ":20270230T100000Z"}) {
        SCOPED_TRACE(start);
        const sync::ServerEvent e = sync::readServerEvent(eventWithStart(start), day, day);
        EXPECT_TRUE(e.unreadable);
        EXPECT_TRUE(e.occurrences.empty());
        EXPECT_TRUE(e.notes.join('\n').contains(QString(start).section(':', -1)))
            << e.notes.join('\n').toStdString();
    }
    const struct {
        const char* start;
        QDate day;
        const char* hora;
    } leaps[] = {
        {":20270201T235960", day, "23:59"},
        {":20270201T235960Z", day, "20:59"},
        {";TZID=America/Sao_Paulo:20270201T235960", day, "23:59"},
        {":20261231T235960Z", QDate(2026, 12, 31), "20:59"},
    };
    for (const auto& l : leaps) {
        SCOPED_TRACE(l.start);
        const std::optional<Appointment> back = readBack(eventWithStart(l.start), l.day);
        ASSERT_TRUE(back);
        EXPECT_EQ(sync::keyOf(*back), key(l.day, l.hora));
    }
}

// However the event's lines are written, as long as libical reads them, the
// change sent back is the change made here, and the rest of the event stays.
TEST(SyncEventShapes, AChangeIsSentAsMadeWhateverTheEventsShape) {
    const InZone zone("America/Sao_Paulo");
    const QByteArray body = "UID:e\r\nDTSTAMP:20240101T000000Z\r\nDTSTART:20270305T090000\r\n"
                            "DTEND:20270305T100000\r\nLOCATION:Clínica\r\nSUMMARY:Consulta\r\n";
    const QByteArray alarm = "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT15M\r\n"
                             "DESCRIPTION:x\r\nEND:VALARM\r\n";
    const struct {
        const char* name;
        QByteArray event;
    } shapes[] = {
        {"plain", "BEGIN:VEVENT\r\n" + body + "END:VEVENT\r\n"},
        {"junk after the name", "BEGIN:VEVENT junk\r\n" + body + "END:VEVENT\r\n"},
        {"a parameter", "BEGIN:VEVENT;X-A=1\r\n" + body + "END:VEVENT\r\n"},
        {"letters after it", "BEGIN:VEVENTX\r\n" + body + "END:VEVENT\r\n"},
        {"a blank before the colon", "BEGIN :VEVENT\r\n" + body + "END :VEVENT\r\n"},
        {"small letters", "begin:vevent\r\n" + body + "end:vevent\r\n"},
        {"an alarm begun with a blank",
         "BEGIN:VEVENT\r\n" + body + "BEGIN :VALARM\r\n" + alarm.mid(14) + "END:VEVENT\r\n"},
        {"the summary's name in small letters",
         "BEGIN:VEVENT\r\n" + QByteArray(body).replace("SUMMARY", "summary") + "END:VEVENT\r\n"},
    };
    const Key was = key(QDate(2027, 3, 5), "09:00");
    const Key now = key(QDate(2027, 3, 6), "14:00");
    for (const auto& s : shapes) {
        SCOPED_TRACE(s.name);
        const QByteArray data = calendarOf(s.event);
        ASSERT_TRUE(readBack(data, QDate(2027, 3, 5))) << "libical reads it";
        const struct {
            std::optional<Key> to;
            std::optional<QString> text;
        } changes[] = {{now, QString("Consulta, levar exames")},
                       {std::nullopt, QString("Consulta, levar exames")},
                       {now, std::nullopt},
                       {std::nullopt, QString()}};
        for (const auto& c : changes) {
            const QByteArray sent = sync::changedEventData(data, was, c.to, c.text, stamp);
            const std::optional<Appointment> back =
                readBack(sent, QDate::fromJulianDay(c.to.value_or(was).first));
            ASSERT_TRUE(back) << sent.toStdString();
            EXPECT_EQ(sync::keyOf(*back), c.to.value_or(was)) << sent.toStdString();
            EXPECT_EQ(back->description, c.text.value_or("Consulta")) << sent.toStdString();
            EXPECT_TRUE(sent.contains("LOCATION:Clínica\r\n")) << sent.toStdString();
        }
    }
}

// Blanks around a description are part of it, both ways.
TEST(SyncEventShapes, BlanksAroundADescriptionGoAndComeBackWhole) {
    const InZone zone("America/Sao_Paulo");
    const QDate day(2027, 3, 5);
    const QString padded = "  Consulta  ";
    const QByteArray made = sync::newEventData("u", {day, QTime(9, 0), padded}, stamp); // made here
    ASSERT_TRUE(readBack(made, day));
    EXPECT_EQ(readBack(made, day)->description, padded);

    const QByteArray phone = eventWithStart(":20270305T090000", " Consulta\\, sala 2 ");
    ASSERT_TRUE(readBack(phone, day));
    EXPECT_EQ(readBack(phone, day)->description, " Consulta, sala 2 ");
    const QByteArray changed =
        sync::changedEventData(phone, key(day, "09:00"), std::nullopt, QString(" x "), stamp);
    ASSERT_TRUE(readBack(changed, day)) << changed.toStdString();
    EXPECT_EQ(readBack(changed, day)->description, " x ");
}

// Folding ends and loses nothing on any bytes, UTF-8 or not, and never cuts
// a UTF-8 character apart; an event that is not UTF-8 is not rewritten.
TEST(SyncEventShapes, FoldingEndsOnAnyBytes) {
    const QByteArray lines[] = {
        QByteArray(200, '\x80'),
        "SUMMARY:" + QByteArray(100, '\xBF') + "ok",
        ("SUMMARY:" + QString(80, QChar(0x00E7))).toUtf8(), // ç, two octets each
        ("SUMMARY:" + QString("😀").repeated(40)).toUtf8(),
    };
    for (const QByteArray& line : lines) {
        const QByteArray folded = store::exchange::foldedLine(line);
        QByteArray unfolded;
        for (const QByteArray& physical : folded.split('\n')) {
            if (physical.isEmpty())
                continue;
            EXPECT_LE(physical.size(), 76) << "75 octets and the CR";
            QByteArray part = physical.chopped(1);
            if (!unfolded.isEmpty()) {
                ASSERT_TRUE(part.startsWith(' '));
                part.remove(0, 1);
            }
            if (QString::fromUtf8(line).toUtf8() == line) {
                EXPECT_EQ(QString::fromUtf8(part).toUtf8(), part) << "a character cut";
            }
            unfolded += part;
        }
        EXPECT_EQ(unfolded, line);
    }
    const QByteArray notUtf8 =
        eventWithStart(";X-P=" + QByteArray(100, '\x80') + ":20270305T090000");
    EXPECT_TRUE(sync::changedEventData(notUtf8, key(QDate(2027, 3, 5), "09:00"),
                                       key(QDate(2027, 3, 5), "10:00"), std::nullopt, stamp)
                    .isEmpty());
}

} // namespace

} // namespace lembrix::test
