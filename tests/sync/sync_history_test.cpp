// The sync's decisions over thousands of random histories: both sides create,
// edit, move and delete, the phone makes and changes repeating events (their
// occurrences are read-only here, so only the phone touches them), runs are
// cut short at random points, and after two
// whole runs both sides must hold the same appointments, nothing made on one
// side and not deleted on the other is lost, a further run changes nothing
// and what the phone wrote that this side does not show is kept byte for byte.
// A failing history names its seed: LEMBRIX_SYNC_SEED=N replays it alone, and
// LEMBRIX_SYNC_SHOW=1 adds what each run decided to its log.
#include "sync/apply.h"
#include "sync/plan.h"

#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <time.h>

namespace lembrix::test {

namespace {

using sync::Base;
using sync::Key;
using sync::Plan;

// The appointments made below fall in early March 2027, well inside this window, so no series is
// cut off at its edges and both sides can be compared whole.
const QDate windowFrom(2027, 1, 1), windowTo(2027, 12, 31);

// A connection lost in the middle of a run.
struct Cut {};

// The etag changes with each write to the event, so an equal etag means that the data is still
// what was last seen.
struct Stored {
    QByteArray etag, data;
};

// A calendar in memory, with the rules of a CalDAV server for writes.
class FakeServer : public sync::EventWriter {
public:
    std::map<QString, Stored> events;
    int nextEtag = 1;
    int writesLeft = -1;        // then the connection drops
    bool refuseCreates = false; // a full calendar: 507
    bool createRefused = false; // this run
    // Before each write and at the end of a run: the state the run committed.
    std::function<void()> beforeWrite;
    // What this run's writes were acknowledged with: path -> ETag, or none
    // for a deletion.
    std::map<QString, std::optional<QByteArray>> acknowledged;
    std::vector<std::string> faults;

    // The counter only rises, so no etag comes back, not even when an event is deleted and made
    // again at the same path.
    QByteArray stamp() { return "\"" + QByteArray::number(nextEtag++) + "\""; }

    void phonePut(const QString& path, const QByteArray& data) { events[path] = {stamp(), data}; }

    // Names the events with their etags alone; a path absent from members is gone from the server.
    // The data has to be asked for with fetch().
    sync::Changes listing() const {
        sync::Changes c;
        c.complete = true;
        for (const auto& [path, e] : events)
            c.members[path] = e.etag;
        return c;
    }

    std::map<QString, sync::Fetched> fetch(const std::vector<QString>& paths) const {
        std::map<QString, sync::Fetched> out;
        for (const QString& p : paths)
            if (events.count(p))
                out[p] = {events.at(p).etag, events.at(p).data};
        return out;
    }

    QString pathFor(const QString& uid) override { return "/cal/" + uid + ".ics"; }

    // When the cut comes, the write is lost, or it was done, or it is still on
    // its way and lands later (after the next run listed the calendar, say):
    // in none of these cases does the run hear the answer.
    enum class CutWrite { Lost, Done, OnItsWay };
    CutWrite cutWrite = CutWrite::Lost;
    std::function<void()> onItsWay;

    // `f` does the write on the server and says how it went; it holds copies
    // of what it writes, so that it may land once its run is gone.
    template <typename F> sync::WriteResult write(const QString& path, F f) {
        if (beforeWrite)
            beforeWrite();
        if (writesLeft == 0) {
            if (cutWrite == CutWrite::Done)
                f();
            else if (cutWrite == CutWrite::OnItsWay)
                onItsWay = [f]() mutable { f(); };
            throw Cut{};
        }
        if (writesLeft > 0)
            --writesLeft;
        sync::WriteResult w = f();
        if (w.done)
            acknowledged[path] =
                w.etag.isEmpty() ? std::nullopt : std::optional<QByteArray>(w.etag);
        return w;
    }

    // A write on its way lands now.
    void land() {
        if (onItsWay)
            std::exchange(onItsWay, {})();
    }

    sync::WriteResult create(const QString& path, const QByteArray& data) override {
        return write(path, [this, path, data] {
            sync::WriteResult w;
            if (events.count(path)) {
                w.status = 412; // If-None-Match: *
                w.changedMeanwhile = true;
                return w;
            }
            if (refuseCreates) {
                w.status = 507;
                createRefused = true;
                return w;
            }
            events[path] = {stamp(), data};
            w.done = true;
            w.etag = events[path].etag;
            return w;
        });
    }
    sync::WriteResult replace(const QString& path, const QByteArray& etag,
                              const QByteArray& data) override {
        return write(path, [this, path, etag, data] {
            sync::WriteResult w;
            const auto e = events.find(path);
            if (e == events.end() || e->second.etag != etag) {
                w.changedMeanwhile = true;
                return w;
            }
            e->second = {stamp(), data};
            w.done = true;
            w.etag = e->second.etag;
            return w;
        });
    }
    sync::WriteResult remove(const QString& path, const QByteArray& etag) override {
        if (createRefused)
            faults.push_back("deleted " + path.toStdString() +
                             " in a run that could not store what is new");
        return write(path, [this, path, etag] {
            sync::WriteResult w;
            const auto e = events.find(path);
            if (e != events.end() && e->second.etag != etag) {
                w.changedMeanwhile = true;
                return w;
            }
            events.erase(path);
            w.done = true;
            return w;
        });
    }
};

// The sync state in memory: what is not committed when the run is cut is lost.
class MemoryProgress : public sync::Progress {
public:
    // begin() copies committed over working, so leftovers of a cut run vanish. The puts, drops and
    // sets touch working alone and last only from commit() on.
    Base committed, working;
    void begin() override { working = committed; }
    void commit() override { committed = working; }
    void putEvent(const QString& path, const sync::EventState& e) override {
        working.events[path] = e;
    }
    void dropEvent(const QString& path) override {
        working.events.erase(path);
        working.pending.erase(path);
        working.sent.erase(path);
        // Links are keyed by appointment, not by path, so those leading to this event are found by
        // going through them all. Left behind, they would point to an event the state no longer
        // knows.
        std::erase_if(working.links, [&](const auto& l) { return l.second.path == path; });
    }
    void putLink(const Key& key, const sync::Link& link) override { working.links[key] = link; }
    // Replaces the whole journal instead of adding to it, which is how run() empties it with {}.
    void setJournal(const std::map<Key, sync::Journaled>& journal) override {
        working.journal = journal;
    }
    void setSent(const QString& path, const std::optional<std::pair<Key, QString>>& to) override {
        if (to)
            working.sent[path] = *to;
        else
            working.sent.erase(path);
    }
    void setPending(const QString& path, bool pending) override {
        if (pending)
            working.pending.insert(path);
        else
            working.pending.erase(path);
    }
};

// The appointment table in memory: a batch's writes reach it at its commit,
// and none of them at a rollback.
class MemoryTable : public sync::TableWriter {
public:
    explicit MemoryTable(std::map<Key, QString>& rows) : rows_(rows) {}
    std::map<Key, QString> rows() override { return batch_ ? *batch_ : rows_; }
    void begin() override { batch_ = rows_; }
    void commit() override {
        rows_ = *batch_;
        batch_.reset();
    }
    void rollback() override { batch_.reset(); }
    void put(const Key& key, const QString& description) override { inBatch()[key] = description; }
    void remove(const Key& key) override { inBatch().erase(key); }

private:
    std::map<Key, QString>& inBatch() {
        if (batch_)
            return *batch_;
        ADD_FAILURE() << "a table write outside a batch";
        return rows_;
    }

    std::map<Key, QString>& rows_;
    std::optional<std::map<Key, QString>> batch_;
};

// The run stops dead once the table's changes are journaled, as a kill there.
class CutWhenJournaled : public sync::Checkpoints {
public:
    explicit CutWhenJournaled(bool armed) : armed_(armed) {}
    void tableJournaled() override {
        if (armed_)
            throw Cut{};
    }

private:
    bool armed_;
};

QByteArray phoneEvent(const QString& uid, const Key& k, const QString& summary,
                      const QString& location) {
    // The key holds a Julian day and an "HH:mm" text: 2 March 2027 with "09:05" gives
    // DTSTART:20270302T090500, without a zone. The X- line with its quoted colon and the alarm are
    // content that the table has no place for.
    const QDateTime start(QDate::fromJulianDay(k.first), QTime::fromString(k.second, "HH:mm"));
    return ("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//phone//EN\r\nBEGIN:VEVENT\r\nUID:" + uid +
            "\r\nDTSTAMP:20240101T000000Z\r\nDTSTART:" + start.toString("yyyyMMdd'T'HHmmss") +
            "\r\nSUMMARY:" + summary + "\r\nLOCATION:" + location +
            "\r\nX-PHONE-NOTE;X-A=\"b:c\":nada\\, nunca\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\n"
            "TRIGGER:-PT15M\r\nDESCRIPTION:lembrete\r\nEND:VALARM\r\nEND:VEVENT\r\n"
            "END:VCALENDAR\r\n")
        .toUtf8();
}

// A line of an event replaced as a phone would (by its name), or added.
QByteArray withLine(const QByteArray& data, const QByteArray& name, const QByteArray& line) {
    // Splitting at \n leaves the \r on each line, so the new line needs one of its own and join()
    // restores the rest unchanged. Parameters go with the old line: a DTSTART;TZID=... gives way
    // to the plain DTSTART:... passed in.
    QList<QByteArray> lines = data.split('\n');
    for (QByteArray& l : lines)
        if (l.startsWith(name + ":") || l.startsWith(name + ";")) {
            l = line + "\r";
            return lines.join('\n');
        }
    const qsizetype end = data.indexOf("END:VEVENT");
    return data.left(end) + line + "\r\n" + data.mid(end);
}

// The line comes back with its trailing \r, so the texts kept in locations must end in \r to
// compare equal. A name followed by parameters is not found.
QByteArray lineOf(const QByteArray& data, const QByteArray& name) {
    for (const QByteArray& l : data.split('\n'))
        if (l.startsWith(name + ":"))
            return l;
    return {};
}

class History {
public:
    explicit History(unsigned seed) : rng_(seed) {
        // Each acknowledged write is in the committed state before the next
        // request, so that a run stopped anywhere knows what it wrote.
        server.beforeWrite = [this] {
            for (const auto& [path, etag] : server.acknowledged) {
                const auto e = state.committed.events.find(path);
                const bool recorded =
                    etag ? e != state.committed.events.end() && e->second.etag == *etag
                         : e == state.committed.events.end();
                if (!recorded)
                    server.faults.push_back("the write of " + path.toStdString() +
                                            " was not recorded when the next request went out");
            }
        };
    }

    std::map<Key, QString> table;
    FakeServer server;
    MemoryProgress state;
    std::set<QString> deletedTokens; // appointments deleted on some side
    std::set<QString> tokens;
    std::map<QString, QByteArray> locations; // path -> the phone's last LOCATION line
    std::map<QString, QString> tokenAt;      // path -> the token of the phone's event
    // Moved and edited here between whole runs: a delete and a create, by the rules.
    std::set<QString> movedHere, editedHere, identityLost;
    std::set<Key> emptiedHere; // minutes emptied here since the last run
    std::ostringstream log;

    // All chance comes from this one generator, in the order of the calls. A call added, dropped
    // or moved gives the seeds other histories, the one replayed by number included. n must be at
    // least 1.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

    // Table minutes are even, the phone's odd: a minute is taken on one side
    // only by that side's own moves and creations.
    Key freeKey(bool phone, const std::set<Key>& taken) {
        // Three days of 30 minutes each give 90 keys a side. A history makes at most 12 edits on
        // each side, so a free key is left; with none, this loop would not end. A draw of 7 gives
        // 09:15 for the phone and 09:14 for the table.
        for (;;) {
            Key k{QDate(2027, 3, 1 + pick(3)).toJulianDay(),
                  QStringLiteral("09:%1").arg(pick(30) * 2 + (phone ? 1 : 0), 2, 10, QChar('0'))};
            if (!taken.count(k))
                return k;
        }
    }

    std::set<Key> serverKeys() const {
        std::set<Key> keys;
        for (const auto& [p, e] : server.events)
            for (const auto& a : sync::readServerEvent(e.data, windowFrom, windowTo).occurrences)
                keys.insert(sync::keyOf(a));
        return keys;
    }

    std::set<Key> tableKeys() const {
        std::set<Key> keys;
        for (const auto& [k, d] : table)
            keys.insert(k);
        return keys;
    }

    // "T4 e9" belongs to T4.
    static QString tokenOf(const QString& description) { return description.section(' ', 0, 0); }

    void editHere() {
        if (table.empty() || pick(3) == 0) {
            const QString t = QStringLiteral("T%1").arg(++made_);
            // Not on a minute emptied here since the last run: deleted and
            // made again at one minute, an appointment is only edited.
            std::set<Key> taken = tableKeys();
            taken.insert(emptiedHere.begin(), emptiedHere.end());
            const Key k = freeKey(false, taken);
            table[k] = t;
            tokens.insert(t);
            log << " here+" << t.toStdString();
            return;
        }
        auto it = std::next(table.begin(), pick(int(table.size())));
        const QString t = tokenOf(it->second);
        if (t.startsWith('R'))
            return; // an occurrence of the phone's series: read-only here
        switch (pick(3)) {
        case 0:
            deletedTokens.insert(t);
            emptiedHere.insert(it->first);
            table.erase(it);
            log << " here-" << t.toStdString();
            break;
        case 1:
            it->second = t + QStringLiteral(" e%1").arg(++made_);
            editedHere.insert(t);
            if (movedHere.count(t))
                identityLost.insert(t);
            log << " here~" << t.toStdString();
            break;
        default: {
            const QString d = it->second;
            const Key k = freeKey(false, tableKeys());
            emptiedHere.insert(it->first);
            table.erase(it);
            table[k] = d;
            movedHere.insert(t);
            if (editedHere.count(t))
                identityLost.insert(t);
            log << " here>" << t.toStdString();
        }
        }
    }

    // A repeating event of the phone: daily from `day` at 10:`minute`, a
    // minute no other series and no single appointment takes.
    struct Series {
        QDate day;
        int minute = 0;
    };
    std::map<QString, Series> series; // path ->

    // 2 March 2027 with minute 5 gives 20270302T100500, the form phoneEvent() writes for the
    // start, so that an EXDATE hits an occurrence exactly.
    static QByteArray stampOf(const QDate& day, int minute) {
        return QDateTime(day, QTime(10, minute)).toString("yyyyMMdd'T'HHmmss").toUtf8();
    }

    void makeSeries() {
        std::set<int> taken;
        for (const auto& [p, s] : series)
            taken.insert(s.minute);
        // With all 60 minutes taken, the search below would go round for ever.
        if (taken.size() == 60)
            return;
        int minute = pick(60);
        while (taken.count(minute))
            minute = (minute + 1) % 60;
        const QString t = QStringLiteral("R%1").arg(++made_);
        const QString path = "/cal/" + t + ".ics";
        const QDate day(2027, 3, 1 + pick(3));
        const QString location = "Sala " + t;
        QByteArray data = phoneEvent(
            t, {day.toJulianDay(), QStringLiteral("10:%1").arg(minute, 2, 10, QChar('0'))}, t,
            location);
        // The count is 2 to 4, and the EXDATE, set half of the time, takes out the second day.
        // Even a series of 2 thus keeps its first occurrence, from which editThere() reads the
        // token.
        data = withLine(data, "RRULE", "RRULE:FREQ=DAILY;COUNT=" + QByteArray::number(2 + pick(3)));
        if (pick(2) == 0)
            data = withLine(data, "EXDATE", "EXDATE:" + stampOf(day.addDays(1), minute));
        server.phonePut(path, data);
        series[path] = {day, minute};
        locations[path] = "LOCATION:" + location.toUtf8() + "\r";
        tokenAt[path] = t;
        tokens.insert(t);
        log << " phone+" << t.toStdString();
    }

    void editSeries(const QString& path, const QString& t) {
        // The changes work on a copy, which phonePut() stores at the end under a new etag. The
        // deletion returns before that, or the event would come back.
        QByteArray data = server.events.at(path).data;
        Series& s = series.at(path);
        switch (pick(5)) {
        case 0:
            deletedTokens.insert(t);
            server.events.erase(path);
            locations.erase(path);
            series.erase(path);
            log << " phone-" << t.toStdString();
            return;
        case 1:
            data = withLine(data, "SUMMARY",
                            ("SUMMARY:" + t + QStringLiteral(" p%1").arg(++made_)).toUtf8());
            log << " phone~" << t.toStdString();
            break;
        case 2:
            // The EXDATE has to follow the start. With a start moved from 1 to 2 March, an EXDATE
            // left on the 2nd would hit the start, and a series with a count of 1 would show
            // nothing.
            s.day = QDate(2027, 3, 1 + pick(3));
            data = withLine(data, "DTSTART", "DTSTART:" + stampOf(s.day, s.minute));
            if (!lineOf(data, "EXDATE").isEmpty()) // never on the start: one occurrence stays
                data = withLine(data, "EXDATE", "EXDATE:" + stampOf(s.day.addDays(1), s.minute));
            log << " phone>" << t.toStdString();
            break;
        case 3: {
            const QByteArray count = QByteArray::number(1 + pick(4));
            data = withLine(data, "RRULE", "RRULE:FREQ=DAILY;COUNT=" + count);
            log << " phone#" << t.toStdString() << "x" << count.toStdString();
            break;
        }
        default:
            // Replaces an earlier EXDATE, so an occurrence excluded before can come back. With a
            // count of 1 it hits nothing.
            data =
                withLine(data, "EXDATE", "EXDATE:" + stampOf(s.day.addDays(1 + pick(2)), s.minute));
            log << " phone!" << t.toStdString();
        }
        server.phonePut(path, data);
    }

    void editThere() {
        if (pick(5) == 0) {
            makeSeries();
            return;
        }
        if (server.events.empty() || pick(3) == 0) {
            const QString t = QStringLiteral("P%1").arg(++made_);
            const QString path = "/cal/" + t + ".ics";
            const QString location = "Sala " + t;
            server.phonePut(path, phoneEvent(t, freeKey(true, serverKeys()), t, location));
            locations[path] = "LOCATION:" + location.toUtf8() + "\r";
            tokenAt[path] = t;
            tokens.insert(t);
            log << " phone+" << t.toStdString();
            return;
        }
        // Picks among all events on the server, those the sync created for appointments of the
        // table included.
        auto it = std::next(server.events.begin(), pick(int(server.events.size())));
        const QString path = it->first;
        QByteArray data = it->second.data;
        const auto occ = sync::readServerEvent(data, windowFrom, windowTo).occurrences;
        const QString t = occ.empty() ? QString() : tokenOf(occ.front().description);
        if (series.count(path)) {
            editSeries(path, t);
            return;
        }
        switch (pick(4)) {
        case 0:
            deletedTokens.insert(t);
            server.events.erase(it);
            locations.erase(path);
            log << " phone-" << t.toStdString();
            return;
        case 1:
            data = withLine(data, "SUMMARY",
                            ("SUMMARY:" + t + QStringLiteral(" p%1").arg(++made_)).toUtf8());
            log << " phone~" << t.toStdString();
            break;
        case 2: {
            const Key k = freeKey(true, serverKeys());
            const QDateTime start(QDate::fromJulianDay(k.first),
                                  QTime::fromString(k.second, "HH:mm"));
            data = withLine(data, "DTSTART",
                            "DTSTART:" + start.toString("yyyyMMdd'T'HHmmss").toUtf8());
            log << " phone>" << t.toStdString();
            break;
        }
        default: {
            const QByteArray location = "LOCATION:Outra sala " + QByteArray::number(++made_);
            data = withLine(data, "LOCATION", location);
            // Noted for events the sync created as well: they had no entry until now, and from
            // here on their LOCATION must survive like that of the phone's own.
            locations[path] = location + "\r";
            tokenAt[path] = t;
            log << " phone@" << t.toStdString();
        }
        }
        server.phonePut(path, data);
    }

    // One run as the tool makes it; `cut`: -1 none, 0 after the table's
    // changes are journaled but before the table gets them, n after n server
    // writes.
    Plan run(int cut) {
        QStringList notes;
        sync::Applier applier(state, notes);
        applier.newUid = [this] { return QStringLiteral("L%1").arg(++made_); };
        MemoryTable here(table);
        applier.finishTable(state.committed, here);
        emptiedHere.clear();
        const Base base = state.committed;
        // A write of the last run still on its way lands before this listing,
        // or after it, before this run writes.
        const bool landsFirst = pick(2) == 0;
        if (landsFirst)
            server.land();
        const sync::Changes listing = server.listing();
        if (!landsFirst)
            server.land();
        const sync::ServerNow view = sync::serverView(
            base, listing, server.fetch(sync::toFetch(base, listing)), windowFrom, windowTo, notes);
        Plan plan = sync::makePlan(base, table, view, {windowFrom});
        if (qEnvironmentVariableIsSet("LEMBRIX_SYNC_SHOW")) {
            for (const QString& n : notes + plan.notes)
                log << "   " << n.toStdString() << "\n";
            for (const auto& op : plan.server)
                log << "   op " << op.kind << " " << op.path.toStdString() << " "
                    << sync::named(op.to, op.description).toStdString() << "\n";
            for (const auto& [k, d] : plan.table)
                log << "   table " << sync::named(k, d.value_or("-")).toStdString() << "\n";
        }
        CutWhenJournaled journaled(cut == 0);
        applier.checkpoints = &journaled;
        try {
            const std::map<Key, QString> rows = table;
            EXPECT_TRUE(applier.toTable(plan, rows, here)) << "the table changed while alone";
        } catch (const Cut&) {
            return plan;
        }
        server.writesLeft = cut > 0 ? cut - 1 : -1;
        server.cutWrite = FakeServer::CutWrite(pick(3));
        server.acknowledged.clear();
        server.createRefused = false;
        try {
            applier.toServer(plan, server);
            server.beforeWrite();
        } catch (const Cut&) {
            state.working = state.committed;
        }
        server.writesLeft = -1;
        server.refuseCreates = false;
        return plan;
    }

    void step() {
        const int here = pick(3), there = pick(3);
        for (int i = 0; i < here; ++i)
            editHere();
        for (int i = 0; i < there; ++i)
            editThere();
        const int cut = pick(4) == 0 ? pick(4) : -1;
        server.refuseCreates = pick(6) == 0;
        if (cut < 0) {
            movedHere.clear();
            editedHere.clear();
        }
        log << " | run" << (cut >= 0 ? " cut " + std::to_string(cut) : std::string())
            << (server.refuseCreates ? " full" : "") << "\n";
        run(cut);
    }

    // A multiset, so that two equal appointments on one side do not pass for one on the other.
    std::multiset<QString> tableShown() const {
        std::multiset<QString> shown;
        for (const auto& [k, d] : table)
            shown.insert(sync::named(k, d));
        return shown;
    }

    std::multiset<QString> serverShown() const {
        std::multiset<QString> shown;
        for (const auto& [p, e] : server.events)
            for (const auto& a : sync::readServerEvent(e.data, windowFrom, windowTo).occurrences)
                shown.insert(sync::named(sync::keyOf(a), a.description));
        return shown;
    }

private:
    std::mt19937 rng_;
    int made_ = 0;
};

QString joined(const std::multiset<QString>& s) {
    QStringList l(s.begin(), s.end());
    return l.join(QStringLiteral("\n  "));
}

// Checks one history; empty when it keeps every rule.
std::string check(unsigned seed) {
    History h(seed);
    const int steps = 1 + h.pick(6);
    for (int i = 0; i < steps; ++i)
        h.step();
    h.log << " | two whole runs\n";
    h.run(-1);
    h.run(-1);
    std::ostringstream fault;
    const auto here = h.tableShown(), there = h.serverShown();
    if (here != there)
        fault << "the sides differ after two runs:\n here:\n  " << joined(here).toStdString()
              << "\n there:\n  " << joined(there).toStdString() << "\n";
    for (const QString& t : h.tokens) {
        if (h.deletedTokens.count(t))
            continue;
        const bool found = std::any_of(here.begin(), here.end(), [&](const QString& s) {
            return s.contains('"' + t + '"') || s.contains('"' + t + ' ');
        });
        if (!found)
            fault << t.toStdString() << " was lost\n";
    }
    for (const auto& [path, location] : h.locations) {
        if (h.deletedTokens.count(h.tokenAt[path]) || h.identityLost.count(h.tokenAt[path]))
            continue;
        const auto e = h.server.events.find(path);
        if (e == h.server.events.end() || lineOf(e->second.data, "LOCATION") != location)
            fault << path.toStdString() << " lost or changed its LOCATION\n"
                  << (e == h.server.events.end() ? "gone" : e->second.data.toStdString());
    }
    for (const std::string& f : h.server.faults)
        fault << f << "\n";
    const Plan quiet = h.run(-1);
    if (!quiet.table.empty() || !quiet.server.empty())
        fault << "a third run still changes " << quiet.table.size() << " appointments and "
              << quiet.server.size() << " events\n";
    if (fault.str().empty())
        return {};
    return "seed " + std::to_string(seed) + " (LEMBRIX_SYNC_SEED=" + std::to_string(seed) +
           " replays it)\n" + h.log.str() + fault.str();
}

TEST(SyncHistory, RandomHistoriesKeepEveryRule) {
    // Events without a zone depend on the local one, so it is fixed before any history runs;
    // tzset() makes the C library take up the changed variable.
    qputenv("TZ", "America/Sao_Paulo");
    tzset();
    const QByteArray replay = qgetenv("LEMBRIX_SYNC_SEED");
    if (!replay.isEmpty()) {
        // toUInt() gives 0 for a text that is no number, so such a value replays seed 0.
        const std::string fault = check(replay.toUInt());
        EXPECT_TRUE(fault.empty()) << fault;
        return;
    }
    // A fixed range, the same on every machine; LEMBRIX_SYNC_SEEDS_FROM explores others.
    const QByteArray from = qgetenv("LEMBRIX_SYNC_SEEDS_FROM");
    const unsigned first = from.isEmpty() ? 1 : from.toUInt();
    int failures = 0;
    // Histories that once failed outside the range, replayed every time: a
    // move sent without its answer, then edited on both sides.
    for (const unsigned seed : {6201U}) {
        const std::string fault = check(seed);
        if (!fault.empty()) {
            ++failures;
            ADD_FAILURE() << fault;
        }
    }
    // Seeds 1 to 3000 unless told otherwise. Three failures end the search, a replayed seed's
    // counted in, as each one prints its whole log.
    for (unsigned seed = first; seed < first + 3000 && failures < 3; ++seed) {
        const std::string fault = check(seed);
        if (!fault.empty()) {
            ++failures;
            ADD_FAILURE() << fault;
        }
    }
}

} // namespace

} // namespace lembrix::test
