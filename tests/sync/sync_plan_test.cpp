// The sync's decisions in the situations where a run once lost or changed
// what the person made: the plan for each, from the base, the table and the
// server.
#include "sync/event_data.h"
#include "sync/plan.h"

#include "support/in_zone.h"
#include <gtest/gtest.h>
#include <time.h>

// The planner decides without I/O: its header brings no network with it.
#ifdef QTNETWORKGLOBAL_H
#error "sync/plan.h reaches Qt Network"
#endif

namespace lembrix::test {

namespace {

using sync::Key;
using sync::ServerOp;

// The window given to serverView and readServerEvent, and its first day to makePlan. The keys used
// in these tests fall inside it, so an event missing from a plan is not missing for being out of
// range.
const QDate from(2027, 1, 1), to(2027, 12, 31);
// A key is the Julian day and the time as "HH:mm" text. ka and kb share a day, so going from one
// to the other changes the time alone, while kc lies on the next day.
const Key ka{QDate(2027, 3, 5).toJulianDay(), "09:00"};
const Key kb{QDate(2027, 3, 5).toJulianDay(), "11:00"};
const Key kc{QDate(2027, 3, 6).toJulianDay(), "08:00"};

// Builds one event whose start is a floating time, with no zone and no end: ka gives
// DTSTART:20270305T090000. The fixed DTSTAMP makes equal arguments give equal bytes, which plan()
// relies on to tell a changed event. The extra text goes in as it is, so it must bring its own
// CRLF.
QByteArray event(const char* uid, const Key& k, const char* summary, const char* extra = "") {
    const QDateTime start(QDate::fromJulianDay(k.first), QTime::fromString(k.second, "HH:mm"));
    return QByteArray("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\nBEGIN:VEVENT\r\nUID:") + uid +
           "\r\nDTSTAMP:20240101T000000Z\r\nDTSTART:" +
           start.toString("yyyyMMdd'T'HHmmss").toUtf8() + "\r\nSUMMARY:" + summary + "\r\n" +
           extra + "END:VEVENT\r\nEND:VCALENDAR\r\n";
}

// A calendar and a table in step: A, C on both sides.
struct Synced {
    // What the last run agreed on: events by path, and links from a key to a path and a
    // description. A test leaves it alone and edits the table or the server, so the difference
    // from it shows which side changed.
    sync::Base base;
    std::map<Key, QString> table{{ka, "A"}, {kc, "C"}};
    // LOCATION is in neither the key nor the link's description. Editing it changes the event's
    // bytes without changing anything the table shows.
    std::map<QString, QByteArray> server{{"/c/a.ics", event("a", ka, "A", "LOCATION:Sala 1\r\n")},
                                         {"/c/c.ics", event("c", kc, "C")}};

    Synced() {
        // Each event enters the base with the server's own bytes and etag "1", the etag that
        // plan() lists for as long as those bytes stay the same.
        for (const auto& [path, data] : server)
            base.events[path] = {"1", data, false};
        base.links[ka] = {"/c/a.ics", "A"};
        base.links[kc] = {"/c/c.ics", "C"};
    }

    // Plays the server's answers from the current maps and runs the planner on them. It changes
    // nothing in the fixture, so a test can edit the maps further and plan again from the same
    // base.
    sync::Plan plan() const {
        sync::Changes listing;
        // Only a complete listing lets absence count: a path erased from the server map is then
        // read as an event deleted there.
        listing.complete = true;
        std::map<QString, sync::Fetched> fetched;
        for (const auto& [path, data] : server) {
            const auto known = base.events.find(path);
            // The etag follows from the bytes. Changing "Sala 1" to "Sala 2" lists the event as
            // "2", against "1" in the base, and a path the base does not know gets "2" as well.
            const bool same = known != base.events.end() && known->second.data == data;
            listing.members[path] = same ? "1" : "2";
            fetched[path] = {"2", data};
        }
        // Takes the notes of reading the server and is dropped here; the tests that call plan()
        // look at the plan's own notes.
        QStringList notes;
        return sync::makePlan(base, table,
                              sync::serverView(base, listing, fetched, from, to, notes), {from});
    }
};

// Finds the first operation of a kind, on one path or, when the path is empty, on whichever comes
// first. The result points into the plan's own list, so pass a named plan that outlives it, not
// the temporary that plan() returns.
const ServerOp* opOn(const sync::Plan& p, ServerOp::Kind kind, const QString& path = {}) {
    for (const ServerOp& op : p.server)
        if (op.kind == kind && (path.isEmpty() || op.path == path))
            return &op;
    return nullptr;
}

TEST(SyncPlan, ANewAppointmentSurvivesTheReturnOfOneDeletedHereAndChangedThere) {
    Synced s;
    s.table.erase(ka);
    // B is new at kb just as A is gone from ka, which has the outline of a move. The different
    // description is what tells them apart.
    s.table[kb] = "B";
    s.server["/c/a.ics"] = event("a", ka, "A", "LOCATION:Sala 2\r\n");
    const sync::Plan p = s.plan();
    // The plan's table holds changes, not the final rows: a text means write it, nullopt means
    // delete the row, and a missing key means leave the row alone. The change made on the server
    // outweighs the deletion made here.
    EXPECT_EQ(p.table.at(ka), std::optional<QString>("A")) << "A comes back";
    EXPECT_FALSE(p.table.count(kb)) << "B is not touched here";
    const ServerOp* create = opOn(p, ServerOp::Create);
    ASSERT_TRUE(create);
    // The new appointment must reach the server under its own key and text even though A returns
    // in the same run.
    EXPECT_EQ(create->to, kb);
    EXPECT_EQ(create->description, "B");
    // An update here would mean that A's event had been turned into B.
    EXPECT_FALSE(opOn(p, ServerOp::Update));
}

TEST(SyncPlan, ADeleteAndAnUnrelatedCreateAreNotAMove) {
    Synced s;
    s.table.erase(ka);
    s.table[kb] = "B";
    const sync::Plan p = s.plan();
    // The table already shows what the person did, so the work is on the server alone: one event
    // removed and one created.
    EXPECT_TRUE(p.table.empty());
    ASSERT_TRUE(opOn(p, ServerOp::Remove, "/c/a.ics"));
    ASSERT_TRUE(opOn(p, ServerOp::Create));
    EXPECT_EQ(opOn(p, ServerOp::Create)->description, "B");
    EXPECT_FALSE(opOn(p, ServerOp::Update));

    // The same description, one each way: a move of the same event.
    s.table.erase(kb);
    // Now the description gone from ka is the one that is new at kb, with a single candidate on
    // each side, so the same base yields a move.
    s.table[kb] = "A";
    const sync::Plan moved = s.plan();
    const ServerOp* update = opOn(moved, ServerOp::Update, "/c/a.ics");
    ASSERT_TRUE(update);
    // The two flags say which fields to send. Only the time moved, so the text stays as the server
    // has it.
    EXPECT_TRUE(update->when);
    EXPECT_FALSE(update->text);
    EXPECT_EQ(update->to, kb);
    EXPECT_FALSE(opOn(moved, ServerOp::Create));
    EXPECT_FALSE(opOn(moved, ServerOp::Remove));
}

TEST(SyncPlan, EachFieldTakesTheSideThatChangedIt) {
    // Each case starts from A at ka in the base and changes the server's copy, the row here, or
    // both. For example, with "A do telefone" there and the row moved to kb here, both sides must
    // end at kb with "A do telefone".
    const struct {
        const char* name;
        QByteArray server; // A as the phone left it
        Key here;          // A's day and time here
        QString text;      // A's description here
        Key key;           // both sides at the end
        QString description;
        bool conflict;
    } cases[] = {
        {"unseen property there, text here", event("a", ka, "A", "LOCATION:Sala 9\r\n"), ka,
         "A editado", ka, "A editado", false},
        {"unseen property there, time here", event("a", ka, "A", "LOCATION:Sala 9\r\n"), kb, "A",
         kb, "A", false},
        {"text there, time here", event("a", ka, "A do telefone", "LOCATION:Sala 1\r\n"), kb, "A",
         kb, "A do telefone", false},
        {"time there, text here", event("a", kb, "A", "LOCATION:Sala 1\r\n"), ka, "A editado", kb,
         "A editado", false},
        {"text on both sides", event("a", ka, "A de lá", "LOCATION:Sala 1\r\n"), ka, "A daqui", ka,
         "A de lá", true},
        {"the same text on both sides", event("a", ka, "A igual", "LOCATION:Sala 1\r\n"), ka,
         "A igual", ka, "A igual", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Synced s;
        s.server["/c/a.ics"] = c.server;
        // The old row goes first because the case may place A at another key; leaving it would
        // make the edit a copy instead of a move.
        s.table.erase(ka);
        s.table[c.here] = c.text;
        const sync::Plan p = s.plan();
        // Applies the planned changes to a copy of the table, to compare the final rows instead of
        // the steps. The casts to void give both branches of the conditional the same type.
        std::map<Key, QString> table = s.table;
        for (const auto& [k, d] : p.table)
            d ? void(table[k] = *d) : void(table.erase(k));
        EXPECT_EQ(table.count(c.key) ? table.at(c.key) : QString(), c.description);
        // A and C, and no more: a row left behind at A's old key would make three.
        EXPECT_EQ(table.size(), 2u);
        const ServerOp* update = opOn(p, ServerOp::Update, "/c/a.ics");
        // Reads the server's copy back to learn what it holds before the update. The events here
        // do not repeat, so the first occurrence stands for the whole event.
        const sync::ServerEvent there = sync::readServerEvent(c.server, from, to);
        const bool serverRight = sync::keyOf(there.occurrences[0]) == c.key &&
                                 there.occurrences[0].description == c.description;
        // An update is due exactly when the server differs from the agreed result. With "A igual"
        // on both sides there is nothing to send; with two different texts the server's wins, so
        // again nothing is sent and only the note tells of it.
        EXPECT_EQ(update == nullptr, serverRight);
        if (update) {
            EXPECT_EQ(update->to, c.key);
            EXPECT_EQ(update->description, c.description);
            // Each flag must match a real difference, so that a field the server already has right
            // is not written again.
            EXPECT_EQ(update->when, sync::keyOf(there.occurrences[0]) != c.key);
            EXPECT_EQ(update->text, there.occurrences[0].description != c.description);
        }
        EXPECT_EQ(p.notes.join('\n').contains("changed here and on the server"), c.conflict)
            << p.notes.join('\n').toStdString();
    }
}

TEST(SyncPlan, AnEmptiedCalendarAsksBeforeDeletingEverything) {
    Synced s;
    // B has no link in the base, so its absence from the server means that it is new here and not
    // that it was deleted there.
    s.table[kb] = "B, feito aqui";
    s.server.clear();
    const sync::Plan p = s.plan();
    EXPECT_TRUE(p.massDeletion());
    // A and C are the linked rows whose events are gone. B is in the table too but does not count
    // towards the two.
    EXPECT_EQ(p.tableDeletes, 2);
    EXPECT_FALSE(p.table.count(kb)) << "what was made here is never deleted";

    // One of several gone is an ordinary deletion.
    Synced one;
    one.server.erase("/c/c.ics");
    // Puts B in step on both sides, so that one linked event of three is gone. The bytes in the
    // base and on the server must be equal, or plan() would list B as changed.
    one.base.links[kb] = {"/c/b.ics", "B"};
    one.base.events["/c/b.ics"] = {"1", event("b", kb, "B"), false};
    one.server["/c/b.ics"] = event("b", kb, "B");
    one.table[kb] = "B";
    const sync::Plan ordinary = one.plan();
    EXPECT_FALSE(ordinary.massDeletion());
    // The key is present with no text, which is the order to delete the row; a missing key would
    // make at() throw.
    EXPECT_EQ(ordinary.table.at(kc), std::nullopt);
}

TEST(SyncPlan, AnEventWithoutDataIsNeverTakenForGone) {
    Synced s;
    sync::Changes listing;
    listing.complete = true;
    listing.members["/c/a.ics"] = "2"; // changed, but its data does not come
    // The same etag as in the base: the copy kept there will do, and no data is needed for this
    // one.
    listing.members["/c/c.ics"] = "1";
    QStringList notes;
    // The empty map stands for a fetch that brought nothing, although a.ics is listed with a new
    // etag.
    const sync::ServerNow view = sync::serverView(s.base, listing, {}, from, to, notes);
    EXPECT_TRUE(view.incomplete);
    EXPECT_TRUE(notes.join('\n').contains("gave no data")) << notes.join('\n').toStdString();
    const sync::Plan p = sync::makePlan(s.base, s.table, view, {from});
    EXPECT_TRUE(p.table.empty());
    EXPECT_TRUE(p.server.empty());
    // What is agreed becomes the base of the next run. Agreeing on an event whose change was not
    // read would make that run take it as known.
    EXPECT_FALSE(p.agreed.count("/c/a.ics"));
}

TEST(SyncPlan, AMoveIsPairedOnlyWhenOneCandidateEachWay) {
    // An appointment gone from its minute and the same description new at
    // others: the event goes with it only when nothing else could be it.
    const Key kd{QDate(2027, 3, 7).toJulianDay(), "07:00"};
    // The first case offers two new places for one event, the second two events for one new place.
    // Either way the pairing would be a guess.
    const struct {
        const char* name;
        std::map<Key, QString> table; // after the person's changes
        bool alsoGone;                // C deleted here too, and renamed A on the server side
    } cases[] = {
        {"two new appointments share the description", {{kb, "A"}, {kd, "A"}, {kc, "C"}}, false},
        {"two linked appointments share it, both gone", {{kb, "A"}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Synced s;
        if (c.alsoGone) {
            // Renames C to "A" in the link, on the server and in the base alike, so the rename
            // itself is no change. What the planner then sees is two linked rows called "A" gone
            // and one new.
            s.base.links[kc].description = "A";
            s.server["/c/c.ics"] = event("c", kc, "A");
            s.base.events["/c/c.ics"].data = s.server["/c/c.ics"];
        }
        s.table = c.table;
        const sync::Plan p = s.plan();
        EXPECT_FALSE(opOn(p, ServerOp::Update)) << "no event moves to a guess";
        // Without a sure pair, the missing row removes its event and the new row gets one of its
        // own.
        EXPECT_TRUE(opOn(p, ServerOp::Remove, "/c/a.ics"));
        EXPECT_TRUE(opOn(p, ServerOp::Create));
    }
}

TEST(SyncPlan, AnEventDeletedAndOneMadeAtItsMinuteLandInOneRun) {
    // The phone deleted A and made A2 at the same minute; for each name
    // order of the two events (the one gone first or last).
    for (const QString& path : {QStringLiteral("/c/0.ics"), QStringLiteral("/c/z.ics")}) {
        // With "A2" the row's text changes; with "A" the row looks untouched although another
        // event now stands behind it.
        for (const QString& text : {QStringLiteral("A2"), QStringLiteral("A")}) {
            SCOPED_TRACE((path + " " + text).toStdString());
            Synced s;
            s.server.erase("/c/a.ics");
            // The paths sort on either side of "/c/a.ics", so the new event comes before or after
            // the deleted one in a map's order. The result must not depend on which is handled
            // first.
            s.server[path] = event("a2", ka, text.toUtf8().constData());
            const sync::Plan p = s.plan();
            // Were the deletion of the old event to win, this would hold nullopt and the new
            // appointment would vanish from the table.
            EXPECT_EQ(p.table.at(ka), std::optional<QString>(text));
            EXPECT_TRUE(p.agreed.count(path));
            // The minute must now be linked to the new path, or the next run would find the row
            // and the event unconnected.
            EXPECT_EQ(p.agreed.at(path).links.count(ka), 1u);
            EXPECT_FALSE(p.notes.join('\n').contains("taken")) << p.notes.join('\n').toStdString();
            EXPECT_TRUE(p.server.empty());
        }
    }
}

using testing::InZone;

// Sent at the moment the zone gives it, lasting the new event's minutes: in
// the gap an hour on, in the repeated hour at its first moment, when the
// program's alarm rings for it (the wall clock first reads it).
TEST(SyncPlan, AWallTimeTheZoneSkipsOrRepeatsStaysAsTyped) {
    // The expected UTC moments hold only where local time is Berlin's.
    const InZone berlin("Europe/Berlin");
    // In March, 02:30 does not exist; taken with the offset before the gap, +1, it is 01:30Z, and
    // the end comes 15 minutes later. In October, the first 02:30 is still at +2, so 00:30Z. From
    // 23:50 the end falls at 00:05 of the next day, 23:05Z.
    const struct {
        const char* name;
        Key key;
        const char* start;
        const char* end;
    } cases[] = {
        {"spring forward",
         {QDate(2027, 3, 28).toJulianDay(), "02:30"},
         "20270328T013000Z",
         "20270328T014500Z"},
        {"the gap's last minute",
         {QDate(2027, 3, 28).toJulianDay(), "02:59"},
         "20270328T015900Z",
         "20270328T021400Z"},
        {"the hour repeated in autumn",
         {QDate(2027, 10, 31).toJulianDay(), "02:30"},
         "20271031T003000Z",
         "20271031T004500Z"},
        {"into the next day",
         {QDate(2027, 3, 27).toJulianDay(), "23:50"},
         "20270327T225000Z",
         "20270327T230500Z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::map<Key, QString> table{{c.key, "Na hora"}};
        QStringList notes;
        // With an empty base and an empty server, the single row must give a single operation.
        const sync::Plan first = sync::makePlan({}, table, {}, {from});
        ASSERT_EQ(first.server.size(), 1u);
        const QByteArray data =
            sync::newEventData("l",
                               {QDate::fromJulianDay(c.key.first),
                                QTime::fromString(c.key.second, "HH:mm"), "Na hora"},
                               QDateTime::currentDateTimeUtc());
        EXPECT_TRUE(data.contains(QByteArray("DTSTART:") + c.start)) << data.toStdString();
        EXPECT_TRUE(data.contains(QByteArray("DTEND:") + c.end)) << data.toStdString();
        // The next runs: the server's copy as sent, read anew, then as known.
        sync::Base base;
        base.events["/c/l.ics"] = {"1", data, false};
        // The link keeps the time as typed, 02:30, although the moment sent reads as 03:30 on
        // Berlin's clock.
        base.links[c.key] = {"/c/l.ics", "Na hora"};
        // Etag "2" differs from the base, so the event counts as changed and its data is read; "1"
        // is the known copy. Neither may move the row to 03:30 or send anything back.
        for (const char* etag : {"2", "1"}) {
            sync::Changes listing;
            listing.complete = true;
            listing.members["/c/l.ics"] = etag;
            const sync::Plan next = sync::makePlan(
                base, table,
                sync::serverView(base, listing, {{"/c/l.ics", {etag, data}}}, from, to, notes),
                {from});
            EXPECT_TRUE(next.table.empty()) << etag;
            EXPECT_TRUE(next.server.empty()) << etag;
        }
    }
}

} // namespace

} // namespace lembrix::test

namespace lembrix::test {
namespace {

// A move here into, within or out of the hour the zone skips is written to the
// server at the moments the zone gives both minutes, and the runs after it
// keep the time as typed.
TEST(SyncPlan, AMoveIntoOrOutOfTheSkippedHourReachesTheServer) {
    const InZone berlin("Europe/Berlin");
    const QDate day(2027, 3, 28);
    // An event as the program itself writes it: in UTC and lasting 15 minutes.
    const auto ours = [&](const char* hora) {
        return sync::newEventData("l", {day, QTime::fromString(hora, "HH:mm"), "Na hora"},
                                  QDateTime::currentDateTimeUtc());
    };
    const QByteArray phone = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\nBEGIN:VEVENT\r\n"
                             "UID:l\r\nDTSTAMP:20240101T000000Z\r\n"
                             "DTSTART;TZID=Europe/Berlin:20270328T011500\r\n"
                             "DTEND;TZID=Europe/Berlin:20270328T014500\r\n"
                             "SUMMARY:Na hora\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    // The same event without a zone, from 02:30 to 03:00, so it also lasts 30 minutes.
    QByteArray floating = phone;
    floating.replace(";TZID=Europe/Berlin:20270328T011500", ":20270328T023000")
        .replace(";TZID=Europe/Berlin:20270328T014500", ":20270328T030000");
    // A move keeps the event's length and its way of writing time. Going to 02:15 gives 01:15Z to
    // 01:30Z at +1, and to 04:00 gives 02:00Z at +2. The phone's event keeps its TZID, so the
    // skipped 02:20 is written as 03:20, and its 30 minutes end at 03:50.
    const struct {
        const char* name;
        QByteArray data;
        const char* from;
        const char* to;
        const char* start;
        const char* end;
    } cases[] = {
        {"into the gap", ours("01:59"), "01:59", "02:15", "DTSTART:20270328T011500Z",
         "DTEND:20270328T013000Z"},
        {"within the gap", ours("02:40"), "02:40", "02:50", "DTSTART:20270328T015000Z",
         "DTEND:20270328T020500Z"},
        {"out of it, later", ours("02:30"), "02:30", "04:00", "DTSTART:20270328T020000Z",
         "DTEND:20270328T021500Z"},
        {"out of it, earlier", ours("02:30"), "02:30", "01:30", "DTSTART:20270328T003000Z",
         "DTEND:20270328T004500Z"},
        {"a phone's zoned event into it", phone, "01:15", "02:20",
         "DTSTART;TZID=Europe/Berlin:20270328T032000", "DTEND;TZID=Europe/Berlin:20270328T035000"},
        {"a floating time, as the wall clock moves", floating, "02:30", "04:00",
         "DTSTART:20270328T040000", "DTEND:20270328T043000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Key was{day.toJulianDay(), c.from}, now{day.toJulianDay(), c.to};
        // The missing text leaves the description alone; only the time changes.
        const QByteArray moved =
            sync::changedEventData(c.data, was, now, std::nullopt, QDateTime::currentDateTimeUtc());
        // The line end is part of the match: without it, a floating 040000 would also be found in
        // 040000Z, which is another moment.
        EXPECT_TRUE(moved.contains(QByteArray(c.start) + "\r\n")) << moved.toStdString();
        EXPECT_TRUE(moved.contains(QByteArray(c.end) + "\r\n")) << moved.toStdString();
        // The run after: the server's copy as written, read anew, then as known.
        sync::Base base;
        base.events["/c/l.ics"] = {"1", moved, false};
        // The link and the row hold the minute as typed, so a run that read 02:15 back as 03:15
        // would show up as a change to the table.
        base.links[now] = {"/c/l.ics", "Na hora"};
        const std::map<Key, QString> table{{now, "Na hora"}};
        for (const char* etag : {"2", "1"}) {
            sync::Changes listing;
            listing.complete = true;
            listing.members["/c/l.ics"] = etag;
            QStringList notes;
            const sync::Plan next = sync::makePlan(
                base, table,
                sync::serverView(base, listing, {{"/c/l.ics", {etag, moved}}}, from, to, notes),
                {from});
            EXPECT_TRUE(next.table.empty()) << etag;
            EXPECT_TRUE(next.server.empty()) << etag;
        }
    }
}

// A server's zoned time in the hour its zone skips is read as import reads it,
// with the offset before the gap: 02:15 is 01:15Z, 03:15 here.
TEST(SyncPlan, AServerTimeInTheSkippedHourIsReadAtItsMoment) {
    const InZone berlin("Europe/Berlin");
    // Paris skips the same hour with the same offsets but is not the local zone here, so the
    // event's own zone has to be handled as well.
    for (const char* zone : {"Europe/Berlin", "Europe/Paris"}) {
        SCOPED_TRACE(zone);
        const sync::ServerEvent e = sync::readServerEvent(
            QByteArray("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\nBEGIN:VEVENT\r\n"
                       "UID:u\r\nDTSTAMP:20240101T000000Z\r\nDTSTART;TZID=") +
                zone + ":20270328T021500\r\nSUMMARY:Pulada\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
            from, to);
        ASSERT_EQ(e.occurrences.size(), 1u);
        EXPECT_EQ(sync::keyOf(e.occurrences[0]), (Key{QDate(2027, 3, 28).toJulianDay(), "03:15"}));
    }
}

} // namespace
} // namespace lembrix::test
