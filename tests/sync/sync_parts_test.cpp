// The parts of the calendar sync that need no server: what is written back
// into a server's event, and where credentials may travel.
#include "sync/dav.h"
#include "sync/event_data.h"
#include "sync/http.h"
#include "sync/plan.h"

#include <QTimeZone>
#include <gtest/gtest.h>

namespace lembrix::test {

namespace {

using store::exchange::Appointment;

// A fixed time handed to every changedEventData call below, so the DTSTAMP written is known in
// advance: 20260102T030405Z.
const QDateTime stamp(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC);

// Builds a key in the shape sync::keyOf returns: the Julian day number and the time as text. The
// time is compared as text, so it has to be zero-padded "HH:mm"; "9:00" would not equal "09:00".
sync::Key key(const QDate& day, const char* hora) {
    return {day.toJulianDay(), QString::fromLatin1(hora)};
}

// Returns the first line that begins with the given name, without its line ending, or an empty
// string when there is none. It matches a bare prefix, so "DTSTART" also finds "DTSTART;TZID=...".
// It sees one physical line at a time: a folded property comes back cut at its first fold unless
// the caller unfolds it first.
std::string lineOf(const QByteArray& data, const char* name) {
    for (const QByteArray& l : data.split('\n'))
        if (l.startsWith(name))
            return QString::fromUtf8(l).trimmed().toStdString();
    return {};
}

// The event lasts 90 minutes, from 09:00 to 10:30 UTC, which is where the 5400 seconds in the
// DTEND check come from. The X-ODD line has a colon inside a quoted parameter and an escaped comma
// in its value, so rewriting it by naive splitting would show up as a difference.
const QByteArray phone = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\n"
                         "BEGIN:VEVENT\r\nUID:consulta\r\nDTSTAMP:20240101T000000Z\r\n"
                         "DTSTART:20270305T090000Z\r\nDTEND:20270305T103000Z\r\n"
                         "SEQUENCE:4\r\nLOCATION:Clínica\r\nSUMMARY:Consulta\r\n"
                         "X-ODD;X-P=\"a:b\":c\\,d\r\n"
                         "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT15M\r\n"
                         "DESCRIPTION:x\r\nEND:VALARM\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";

TEST(SyncEventData, AChangeMovesTheStartAndKeepsTheRestOfTheEvent) {
    const sync::ServerEvent before =
        sync::readServerEvent(phone, QDate(2027, 1, 1), QDate(2027, 12, 31));
    ASSERT_EQ(before.occurrences.size(), 1u);
    // The key is taken from what was read instead of being written out, because it depends on the
    // time zone the test runs in.
    const sync::Key from = sync::keyOf(before.occurrences[0]);
    const QDateTime at(QDate(2027, 3, 6), QTime(14, 0));
    const sync::Key to = key(at.date(), "14:00");
    const QByteArray changed =
        sync::changedEventData(phone, from, to, QString("Consulta, levar exames"), stamp);
    // How far the start moves, from the key that was read to the new local time. With local time
    // at UTC the start goes from 5 March 09:00 to 6 March 14:00, 29 hours; at UTC-3 it is read as
    // 06:00 and moves 32 hours, to 17:00Z, which is again 14:00 local. The expectations therefore
    // hold in either zone.
    const qint64 shift =
        QDateTime(QDate::fromJulianDay(from.first), QTime::fromString(from.second, "HH:mm"))
            .secsTo(at);
    const QDateTime oldStart(QDate(2027, 3, 5), QTime(9, 0), Qt::UTC);
    EXPECT_EQ(
        lineOf(changed, "DTSTART"),
        ("DTSTART:" + oldStart.addSecs(shift).toString("yyyyMMdd'T'HHmmss") + "Z").toStdString());
    // The end moves by the same shift, so the event keeps its length.
    EXPECT_EQ(lineOf(changed, "DTEND"),
              ("DTEND:" + oldStart.addSecs(shift + 5400).toString("yyyyMMdd'T'HHmmss") + "Z")
                  .toStdString());
    // The change raises the event's SEQUENCE by one, from 4.
    EXPECT_EQ(lineOf(changed, "SEQUENCE"), "SEQUENCE:5");
    // A comma in an iCalendar text value is escaped with a backslash; the read back below must
    // give the plain comma again.
    EXPECT_EQ(lineOf(changed, "SUMMARY"), "SUMMARY:Consulta\\, levar exames");
    EXPECT_EQ(lineOf(changed, "DTSTAMP"), "DTSTAMP:20260102T030405Z");
    // Everything else, byte for byte.
    for (const char* kept : {"UID:consulta\r\n", "LOCATION:Clínica\r\n",
                             "X-ODD;X-P=\"a:b\":c\\,d\r\n", "TRIGGER:-PT15M\r\n"})
        EXPECT_TRUE(changed.contains(kept)) << kept;

    // Read back, it is the appointment again.
    const sync::ServerEvent back =
        sync::readServerEvent(changed, QDate(2027, 1, 1), QDate(2027, 12, 31));
    ASSERT_EQ(back.occurrences.size(), 1u);
    EXPECT_EQ(sync::keyOf(back.occurrences[0]), to);
    EXPECT_EQ(back.occurrences[0].description, "Consulta, levar exames");
    EXPECT_FALSE(back.repeating);

    // Data that cannot be parsed gives an empty result, not a partly written event.
    EXPECT_TRUE(sync::changedEventData("not a calendar", from, to, QString("x"), stamp).isEmpty());
}

// Only the fields changed here are written: a long title with a line break
// stays whole when only the time moves, a start keeps its zone, and a flight
// across zones keeps its end when only its text changes.
TEST(SyncEventData, OnlyTheChangedFieldIsWritten) {
    // The backslash and n are two characters here, the iCalendar escape for a line break, not a
    // real newline that would end the property. At over 300 characters the title is also long
    // enough to be folded when written out.
    const QString longTitle = QString("Voo").repeated(100) + "\\nportão 7";
    QByteArray flight = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\n"
                        "BEGIN:VEVENT\r\nUID:voo\r\nDTSTAMP:20240101T000000Z\r\n"
                        "DTSTART;TZID=Europe/Berlin:20270305T100000\r\n"
                        "DTEND;TZID=America/Sao_Paulo:20270305T180000\r\n"
                        "SUMMARY:" +
                        longTitle.toUtf8() + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    const sync::ServerEvent read =
        sync::readServerEvent(flight, QDate(2027, 1, 1), QDate(2027, 12, 31));
    ASSERT_EQ(read.occurrences.size(), 1u);
    const sync::Key from = sync::keyOf(read.occurrences[0]);

    // No new key is passed, so only the text may change; start and end must come back with their
    // own zones and times.
    const QByteArray textOnly =
        sync::changedEventData(flight, from, std::nullopt, QString("Voo para casa"), stamp);
    EXPECT_EQ(lineOf(textOnly, "DTSTART"), "DTSTART;TZID=Europe/Berlin:20270305T100000");
    EXPECT_EQ(lineOf(textOnly, "DTEND"), "DTEND;TZID=America/Sao_Paulo:20270305T180000");
    EXPECT_EQ(lineOf(textOnly, "SUMMARY"), "SUMMARY:Voo para casa");

    // An hour later: the start in its own zone, the end an hour later in its own.
    const QDateTime was(QDate::fromJulianDay(from.first), QTime::fromString(from.second, "HH:mm"));
    // The new key is worked out from the local time that was read, so the step is one real hour
    // whatever zone the test runs in.
    const QDateTime later = was.addSecs(3600);
    const QByteArray moved = sync::changedEventData(
        flight, from, sync::Key{later.date().toJulianDay(), later.toString("HH:mm")}, std::nullopt,
        stamp);
    EXPECT_EQ(lineOf(moved, "DTSTART"), "DTSTART;TZID=Europe/Berlin:20270305T110000");
    EXPECT_EQ(lineOf(moved, "DTEND"), "DTEND;TZID=America/Sao_Paulo:20270305T190000");
    // Folds are taken out first, since lineOf would otherwise return only the first piece of the
    // title. The replacement works on a copy because QByteArray::replace edits in place.
    EXPECT_EQ(lineOf(QByteArray(moved).replace("\r\n ", ""), "SUMMARY"),
              ("SUMMARY:" + longTitle).toStdString());
}

TEST(SyncEventData, ServerEventsAreReadAsImportReadsThem) {
    // Wraps the given property lines in a minimal event and reads it with January 2027 as the
    // window. Each line passed in must end with CRLF, or END:VEVENT would be glued to the last
    // one.
    const auto read = [](const QByteArray& body) {
        return sync::readServerEvent("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\n"
                                     "BEGIN:VEVENT\r\nUID:u\r\nDTSTAMP:20240101T000000Z\r\n" +
                                         body + "END:VEVENT\r\nEND:VCALENDAR\r\n",
                                     QDate(2027, 1, 1), QDate(2027, 1, 31));
    };
    const sync::ServerEvent allDay = read("DTSTART;VALUE=DATE:20270105\r\nSUMMARY:Feriado\r\n");
    EXPECT_TRUE(allDay.occurrences.empty());
    // An all-day event gives no appointment, but it is not dropped silently: one note names it.
    ASSERT_EQ(allDay.notes.size(), 1);
    EXPECT_TRUE(allDay.notes[0].contains("\"Feriado\" lasts all day; skipped"));

    const sync::ServerEvent weekly =
        read("DTSTART:20261201T070000\r\nRRULE:FREQ=WEEKLY\r\nSUMMARY:Remédio\r\n");
    EXPECT_TRUE(weekly.repeating);
    // The rule has no end, so the window is what bounds the result. 1 December 2026 is a Tuesday,
    // which leaves 5, 12, 19 and 26 January; the December occurrences are left out.
    EXPECT_EQ(weekly.occurrences.size(), 4u); // the Tuesdays of January 2027

    const sync::ServerEvent later =
        read("DTSTART:20280101T070000\r\nRRULE:FREQ=YEARLY\r\nSUMMARY:Depois\r\n");
    EXPECT_TRUE(later.repeating) << "a series outside the window is still a series";
    EXPECT_TRUE(later.occurrences.empty());

    // Unreadable data has its own flag, so it can be told apart from a valid event that merely has
    // no occurrence in the window.
    EXPECT_TRUE(sync::readServerEvent("garbage", QDate(2027, 1, 1), QDate(2027, 1, 31)).unreadable);
}

TEST(SyncTransport, CredentialsTravelOnlyEncryptedOrToThisMachine) {
    // The two flags are checked separately: whether the host counts as this machine, and whether
    // Http accepts a password for the URL. HTTPS to another host is the case where they differ.
    // The refused hosts include a name that merely begins like a loopback address and an IPv6 form
    // that wraps a public IPv4 address.
    const struct {
        const char* url;
        bool loopback;
        bool withPassword;
    } cases[] = {
        {"https://cal.example.org/dav/", false, true},
        {"http://127.0.0.1:5232/", true, true},
        {"http://127.8.9.10/", true, true},
        {"http://[::1]:8080/", true, true},
        {"http://localhost/", true, true},
        {"http://LocalHost/", true, true},
        {"http://cal.example.org/", false, false},
        {"http://192.168.0.10/", false, false},
        {"http://127.0.0.1.example.org/", false, false},
        {"http://[::ffff:8.8.8.8]/", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const QUrl url(QString::fromLatin1(c.url));
        // QUrl gives the host in lower case and an IPv6 address without its brackets, so this is
        // the form isLoopback is tested with.
        EXPECT_EQ(sync::isLoopback(url.host()), c.loopback);
        bool refused = false;
        try {
            sync::Http http(url, {"ana", "segredo"});
        } catch (const sync::SyncError& e) {
            refused = true;
            // The refusal must give its reason without repeating the password, as error messages
            // end up in logs and on screens.
            EXPECT_FALSE(e.message().contains("segredo"));
            EXPECT_TRUE(e.message().contains("unencrypted")) << e.message().toStdString();
        }
        EXPECT_EQ(refused, !c.withPassword);
        // Without a password, nothing secret travels.
        EXPECT_NO_THROW(sync::Http(url, {}));
    }
    // The scheme itself is refused here, since no credentials are passed.
    EXPECT_THROW(sync::Http(QUrl("ftp://cal.example.org/"), {}), sync::SyncError);
}

// What the server names is a member only when it is one right inside the
// calendar, on the calendar's server, however it is written.
TEST(SyncTransport, OnlyTheCalendarsOwnMembersAreItsMembers) {
    // The trailing slash matters: a relative "a.ics" resolves inside the calendar with it, and
    // beside the calendar without it.
    const QUrl calendar("https://cal.example.org/dav/ana/agenda/");
    // Accepted names are expected as an absolute path with its percent-encoding kept, so "%3B"
    // stays as it is. The rejected ones cover parent steps, plain or encoded, encoded separators,
    // deeper folders, a sibling folder sharing the calendar's prefix, and another host, scheme or
    // port. The explicit port 443 is accepted because it is the default for HTTPS.
    const struct {
        const char* href;
        const char* path; // none: not a member
    } cases[] = {
        {"/dav/ana/agenda/a.ics", "/dav/ana/agenda/a.ics"},
        {"a.ics", "/dav/ana/agenda/a.ics"},
        {"https://cal.example.org/dav/ana/agenda/a.ics", "/dav/ana/agenda/a.ics"},
        {"https://CAL.example.org:443/dav/ana/agenda/a.ics", "/dav/ana/agenda/a.ics"},
        {"/dav/ana/agenda/semi%3Bcolon.ics", "/dav/ana/agenda/semi%3Bcolon.ics"},
        {"../bob/victim.ics", nullptr},
        {"/dav/ana/agenda/../bob/victim.ics", nullptr},
        {"/dav/ana/agenda/%2e%2e/x.ics", nullptr},
        {"/dav/ana/agenda/%2E%2E", nullptr},
        {"/dav/ana/agenda/sub%2Fx.ics", nullptr},
        {"/dav/ana/agenda/sub%5Cx.ics", nullptr},
        {"/dav/ana/agenda/sub/x.ics", nullptr},
        {"/dav/ana/agenda-2/x.ics", nullptr},
        {"/etc/x.ics", nullptr},
        {"//evil.example.org/dav/ana/agenda/x.ics", nullptr},
        {"http://cal.example.org/dav/ana/agenda/x.ics", nullptr},
        {"https://cal.example.org:8443/dav/ana/agenda/x.ics", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.href);
        const std::optional<QString> member = sync::memberOf(calendar, QString::fromLatin1(c.href));
        if (c.path) {
            // Ends the test here when there is no value, since the next lines dereference it.
            ASSERT_TRUE(member.has_value());
            EXPECT_EQ(member->toStdString(), c.path);
            // insideCollection must agree with memberOf on the path that memberOf itself returned.
            EXPECT_TRUE(sync::insideCollection(calendar, *member));
        } else {
            EXPECT_FALSE(member.has_value()) << member.value_or(QString()).toStdString();
        }
    }
}

} // namespace

} // namespace lembrix::test
