// The parts of the calendar sync that need no server: what is written back
// into a server's event, and where credentials may travel.
#include "sync/event_data.h"
#include "sync/http.h"

#include <QTimeZone>
#include <gtest/gtest.h>

namespace lembrix::test {

namespace {

using store::exchange::Appointment;

const QDateTime stamp(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC);

TEST(SyncEventData, AChangeMovesTheStartAndKeepsTheRestOfTheEvent) {
    const QByteArray phone = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\n"
                             "BEGIN:VEVENT\r\nUID:consulta\r\nDTSTAMP:20240101T000000Z\r\n"
                             "DTSTART:20270305T090000Z\r\nDTEND:20270305T103000Z\r\n"
                             "SEQUENCE:4\r\nLOCATION:Clínica\r\nSUMMARY:Consulta\r\n"
                             "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT15M\r\n"
                             "DESCRIPTION:x\r\nEND:VALARM\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    const Appointment moved{QDate(2027, 3, 6), QTime(14, 0), "Consulta, levar exames"};
    const QString changed = QString::fromUtf8(sync::changedEventData(phone, moved, stamp));
    const QDateTime start(moved.day, moved.time);
    EXPECT_TRUE(changed.contains("DTSTART:" + start.toUTC().toString("yyyyMMdd'T'HHmmss") + "Z"))
        << changed.toStdString();
    EXPECT_TRUE(changed.contains("DURATION:PT1H30M")) << changed.toStdString();
    EXPECT_FALSE(changed.contains("DTEND")) << changed.toStdString();
    EXPECT_TRUE(changed.contains("SEQUENCE:5")) << changed.toStdString();
    EXPECT_TRUE(changed.contains("UID:consulta"));
    EXPECT_TRUE(changed.contains("LOCATION:Clínica"));
    EXPECT_TRUE(changed.contains("TRIGGER:-PT15M"));
    EXPECT_TRUE(changed.contains("SUMMARY:Consulta\\, levar exames")) << changed.toStdString();
    EXPECT_TRUE(changed.contains("DTSTAMP:20260102T030405Z"));

    // Read back, it is the appointment again.
    const sync::ServerEvent back =
        sync::readServerEvent(changed.toUtf8(), QDate(2027, 1, 1), QDate(2027, 12, 31));
    ASSERT_EQ(back.occurrences.size(), 1u);
    EXPECT_EQ(back.occurrences[0].day, moved.day);
    EXPECT_EQ(back.occurrences[0].time, moved.time);
    EXPECT_EQ(back.occurrences[0].description, moved.description);
    EXPECT_FALSE(back.repeating);

    EXPECT_TRUE(sync::changedEventData("not a calendar", moved, stamp).isEmpty());
}

TEST(SyncEventData, ServerEventsAreReadAsImportReadsThem) {
    const auto read = [](const QByteArray& body) {
        return sync::readServerEvent("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\n"
                                     "BEGIN:VEVENT\r\nUID:u\r\nDTSTAMP:20240101T000000Z\r\n" +
                                         body + "END:VEVENT\r\nEND:VCALENDAR\r\n",
                                     QDate(2027, 1, 1), QDate(2027, 1, 31));
    };
    const sync::ServerEvent allDay = read("DTSTART;VALUE=DATE:20270105\r\nSUMMARY:Feriado\r\n");
    EXPECT_TRUE(allDay.occurrences.empty());
    ASSERT_EQ(allDay.notes.size(), 1);
    EXPECT_TRUE(allDay.notes[0].contains("\"Feriado\" lasts all day; skipped"));

    const sync::ServerEvent weekly =
        read("DTSTART:20261201T070000\r\nRRULE:FREQ=WEEKLY\r\nSUMMARY:Remédio\r\n");
    EXPECT_TRUE(weekly.repeating);
    EXPECT_EQ(weekly.occurrences.size(), 4u); // the Tuesdays of January 2027

    const sync::ServerEvent later =
        read("DTSTART:20280101T070000\r\nRRULE:FREQ=YEARLY\r\nSUMMARY:Depois\r\n");
    EXPECT_TRUE(later.repeating) << "a series outside the window is still a series";
    EXPECT_TRUE(later.occurrences.empty());

    EXPECT_TRUE(sync::readServerEvent("garbage", QDate(2027, 1, 1), QDate(2027, 1, 31)).unreadable);
}

TEST(SyncTransport, CredentialsTravelOnlyEncryptedOrToThisMachine) {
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
        EXPECT_EQ(sync::isLoopback(url.host()), c.loopback);
        bool refused = false;
        try {
            sync::Http http(url, {"ana", "segredo"});
        } catch (const sync::SyncError& e) {
            refused = true;
            EXPECT_FALSE(e.message().contains("segredo"));
            EXPECT_TRUE(e.message().contains("unencrypted")) << e.message().toStdString();
        }
        EXPECT_EQ(refused, !c.withPassword);
        // Without a password, nothing secret travels.
        EXPECT_NO_THROW(sync::Http(url, {}));
    }
    EXPECT_THROW(sync::Http(QUrl("ftp://cal.example.org/"), {}), sync::SyncError);
}

} // namespace

} // namespace lembrix::test
