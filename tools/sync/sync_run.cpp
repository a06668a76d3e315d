/*
 * Carries out one sync run from start to end. runSync first checks that the table opens, then
 * hands over to a Run, which finishes table changes left from a cut run, settles which calendar to
 * use, reads the server, and plans against the table's rows until a plan can be applied. The table
 * is written before the server, and the state file records what is agreed. The listing's token is
 * the thread through it all: it may move on only when nothing it covers would be missed by the
 * next run.
 */
#include "sync/sync_run.h"
#include "platform/db/cursor.h"
#include "platform/errors.h"
#include "platform/sys/formats.h"
#include "store/compromisso_table.h"
#include "store/exchange/icalendar.h"
#include "sync/agenda_table.h"
#include "sync/apply.h"
#include "sync/dav.h"
#include "sync/event_data.h"
#include "sync/plan.h"
#include "sync/state.h"

#include <QDir>

namespace lembrix::sync {

namespace {

using store::exchange::dayText;

// Rounds of reading the table and planning when the program changes the
// table meanwhile.
constexpr int planRounds = 3;

// Built on the first call and kept for the life of the process, so the reference handed to the
// tables stays valid.
const platform::FormatSettings& formats() {
    static const platform::FormatSettings fs = platform::FormatSettings::brazilianPortuguese();
    return fs;
}

class ServerWrites : public EventWriter {
public:
    ServerWrites(Dav& dav, const QUrl& collection) : dav_(dav), collection_(collection) {}
    // The uid is joined in as it stands, so it has to be fit for a URL path already.
    QString pathFor(const QString& uid) override {
        return memberPath(collection_, collection_.path(QUrl::FullyEncoded)) + '/' + uid +
               QStringLiteral(".ics");
    }
    WriteResult create(const QString& path, const QByteArray& data) override {
        inside(path);
        return dav_.create(collection_, path, data);
    }
    WriteResult replace(const QString& path, const QByteArray& etag,
                        const QByteArray& data) override {
        inside(path);
        return dav_.replace(collection_, path, etag, data);
    }
    WriteResult remove(const QString& path, const QByteArray& etag) override {
        inside(path);
        return dav_.remove(collection_, path, etag);
    }

private:
    // The run leaves out every write outside the calendar before it gets here.
    void inside(const QString& path) const {
        // Throws before dav_ is asked for anything. Unlike leaveOutside, which drops the one write
        // and lets the others go on, reaching this ends the run.
        if (!insideCollection(collection_, path))
            throw SyncError(QStringLiteral("%1 lies outside the calendar %2; not written")
                                .arg(path, shown(collection_)));
    }

    Dav& dav_;
    QUrl collection_;
};

class Run {
public:
    // The members are built in the order they are declared: state_ takes the directory's lock
    // before http_ exists, and dav_ needs http_. The deadline starts counting here and covers the
    // whole run, not each request: with the default of 300 seconds, a slow listing leaves less
    // time for the writes.
    Run(const SyncOptions& o, QTextStream& out, Checkpoints* checkpoints, RunSummary* summary)
        : o_(o), out_(out), checkpoints_(checkpoints), summary_(summary), state_(o.dir),
          http_(o.url, o.credentials, QDeadlineTimer(o.timeLimit)), dav_(http_) {}

    int run() {
        QStringList notes;
        Applier applier(state_, notes);
        applier.checkpoints = checkpoints_;
        {
            // Changes journaled by an earlier run are settled before anything is planned, since
            // makePlan compares the rows with state_.base and would otherwise take a half-made
            // change for the user's own. The block lets go of this table before the network is
            // used.
            AgendaTable table(o_.dir, formats());
            applier.finishTable(state_.base, table);
        }
        findCollection();
        readServer();
        Plan plan;
        // The server is read once, above; a new round only reads the table and plans again. If the
        // table changes under rounds 1 and 2, round 3 is still tried, and its failure throws.
        for (int round = 1;; ++round) {
            AgendaTable table(o_.dir, formats());
            const std::map<Key, QString> rows = table.rows();
            plan = makePlan(state_.base, rows, server_, {o_.from});
            // Checked in each round before toTable, as a table that changed meanwhile can give a
            // plan with other counts.
            if (plan.massDeletion() && !o_.forceDelete)
                throw SyncError(
                    QStringLiteral("this run would delete %1 appointments here and %2 events "
                                   "on the server, of %3 kept in step; nothing was changed. If "
                                   "that is what you want, run again with --force-delete")
                        .arg(plan.tableDeletes)
                        .arg(plan.serverDeletes)
                        .arg(plan.synced),
                    SyncError::Reason::MassDeletion);
            if (toTable(applier, table, plan, rows))
                break;
            if (round == planRounds)
                throw SyncError(QStringLiteral("the table in %1 kept changing while the sync "
                                               "read it; nothing was changed, run it again")
                                    .arg(o_.dir));
        }
        // Said only after the loop, so that notes of a plan that was given up are not reported.
        for (const QString& note : plan.notes)
            say(note);
        leaveOutside(plan);
        // Filled in before the server is written, so the caller has the count even if a write then
        // throws.
        if (summary_)
            summary_->conflicts = plan.conflicts;
        ServerWrites writes(dav_, collection_);
        // The destructor says the notes, so they come out also when toServer throws. On a normal
        // end they follow the "synced" line, because said is destroyed after it is written.
        struct Said {
            QStringList& notes;
            Run& run;
            ~Said() {
                for (const QString& n : notes)
                    run.say(n);
            }
        } said{notes, *this};
        applier.toServer(plan, writes);
        if (applier.writes > 0)
            catchUpToken();
        out_ << QStringLiteral("synced %1 with %2: to the table %3 added, %4 changed, %5 "
                               "deleted; to the server %6 added, %7 changed, %8 deleted; %9\n")
                    // One pass: a directory or calendar named with "%3" keeps it.
                    .arg(o_.dir, shown(collection_), QString::number(applier.table.added),
                         QString::number(applier.table.changed),
                         QString::number(applier.table.deleted),
                         QString::number(applier.server.added),
                         QString::number(applier.server.changed),
                         QString::number(applier.server.deleted),
                         http_.requests() == 1
                             ? QStringLiteral("1 request")
                             : QStringLiteral("%1 requests").arg(http_.requests()));
        return applier.refused ? 1 : 0;
    }

    void say(const QString& line) { out_ << line << '\n'; }

private:
    // A write to an address outside the calendar (one an older run took from
    // the server) is left out and said so.
    void leaveOutside(Plan& plan) {
        // An operation with an empty path has no address to judge yet and stays in the plan;
        // ServerWrites checks the path at the write.
        std::erase_if(plan.server, [&](const ServerOp& op) {
            if (op.path.isEmpty() || insideCollection(collection_, op.path))
                return false;
            say(QStringLiteral("%1 lies outside the calendar %2: %3 is not written there")
                    .arg(op.path, shown(collection_), named(op.to, op.description)));
            return true;
        });
    }

    void findCollection() {
        const QString given = shown(o_.url);
        const QString stored = state_.setting("collection");
        // The stored address spares the search only while the URL and the calendar name are those
        // it was found with. Asking for "Home" after "Work" searches again, and goes on only if
        // that leads to the same calendar.
        if (!stored.isEmpty() && state_.setting("url") == given &&
            state_.setting("calendar") == o_.calendar && sameOrigin(QUrl(stored), o_.url)) {
            collection_ = QUrl(stored);
            return;
        }
        collection_ = dav_.findCalendar(o_.url, o_.calendar).url;
        // Done before the comparison and the recording below, so "/cal/work" and "/cal/work/"
        // count as one calendar.
        if (!collection_.path().endsWith('/'))
            collection_.setPath(collection_.path() + '/');
        // The events and links in the state belong to one calendar; compared with another, they
        // would pass for deletions.
        if (!stored.isEmpty() && stored != shown(collection_))
            throw SyncError(QStringLiteral("%1 is kept in step with the calendar %2, not %3; to "
                                           "sync it with another calendar, remove %4 first")
                                .arg(o_.dir, stored, shown(collection_),
                                     QDir(o_.dir).filePath(State::fileName())));
        // One transaction, so a cut run cannot leave a new URL beside an old collection, which the
        // test above would accept.
        state_.begin();
        state_.setSetting("collection", shown(collection_));
        state_.setSetting("url", given);
        state_.setSetting("calendar", o_.calendar);
        state_.commit();
    }

    // What the server holds now: read anew what changed, the rest from the
    // last run's copy. All of it before the table is touched.
    void readServer() {
        changes_ =
            dav_.changesSince(collection_, state_.setting("token"), state_.setting("identity"));
        for (const QString& href : changes_.outside)
            say(QStringLiteral("the server names %1 among the calendar's events, but it lies "
                               "outside the calendar %2; it is left alone")
                    .arg(href, shown(collection_)));
        const std::map<QString, Fetched> fetched =
            dav_.fetch(collection_, toFetch(state_.base, changes_));
        QStringList notes;
        try {
            server_ = serverView(state_.base, changes_, fetched, o_.from, o_.to, notes);
        } catch (const store::exchange::TooManyAppointments&) {
            throw SyncError(QStringLiteral("the calendar %1 gives more than %2 appointments from "
                                           "%3 to %4; nothing was changed")
                                .arg(shown(collection_),
                                     QString::number(store::exchange::maxAppointments()),
                                     dayText(o_.from), dayText(o_.to)));
        }
        // Holds the token back in toTable and catchUpToken: past it, an event that could not be
        // had might not be listed again.
        incomplete_ = server_.incomplete;
        for (const QString& note : notes)
            say(note);
    }

    // The table's changes and what they agree on, with the listing's token
    // when it moves on. False when the table changed since it was read: plan again.
    bool toTable(Applier& applier, TableWriter& table, const Plan& plan,
                 const std::map<Key, QString>& rows) {
        // The calendar's identity is recorded with the token it goes with.
        const bool tokenMoves =
            !incomplete_ &&
            (changes_.token != state_.setting("token") ||
             (!changes_.identity.isEmpty() && changes_.identity != state_.setting("identity")));
        // With nothing to record there is no need to go through the applier; operations for the
        // server may still be waiting in the plan.
        if (plan.table.empty() && plan.agreed.empty() && plan.donePending.empty() &&
            plan.doneSent.empty() && !tokenMoves)
            return true;
        // The callback opens no transaction itself, so it must be called between begin and commit,
        // where the token counts together with the changes it stands for.
        return applier.toTable(plan, rows, table, [&] {
            if (tokenMoves) {
                state_.setSetting("token", changes_.token);
                state_.setSetting("identity", changes_.identity);
            }
        });
    }

    // After our own writes, the token moves on past them, so that the next run
    // does not list them again; only when nobody else wrote meanwhile.
    void catchUpToken() {
        const QString token = state_.setting("token");
        // Each early return here leaves the old token, which costs no more than listing the same
        // changes again next run.
        if (token.isEmpty() || incomplete_)
            return;
        const Changes mine = dav_.listing(collection_, token);
        if (mine.complete || mine.token.isEmpty())
            return;
        // A path this run deleted should be gone from base by now; one still there was removed by
        // someone else, and the next run has to hear of it.
        for (const QString& path : mine.removed)
            if (state_.base.events.count(path))
                return;
        // If base holds "a2" for an event and the listing says "a3", another client wrote after
        // us, so the token stays. An empty ETag cannot prove the version is ours.
        for (const auto& [path, etag] : mine.members) {
            const auto known = state_.base.events.find(path);
            if (known == state_.base.events.end() || known->second.etag != etag || etag.isEmpty())
                return;
        }
        state_.begin();
        state_.setSetting("token", mine.token);
        state_.commit();
    }

    // Held by reference, so the options must outlive the Run.
    const SyncOptions& o_;
    QTextStream& out_;
    Checkpoints* checkpoints_;
    RunSummary* summary_;
    State state_;
    Http http_;
    Dav dav_;
    QUrl collection_;
    Changes changes_;
    ServerNow server_;
    bool incomplete_ = false; // some event could not be had: the token stays
};

} // namespace

// The check comes before Run is built, so a bad directory fails before the state file is opened or
// created there. The cursor is gone again by the time Run opens the table.
int runSync(const SyncOptions& options, QTextStream& out, Checkpoints* checkpoints,
            RunSummary* summary) {
    {
        // A table that is not there or not sound is refused before anything is sent.
        db::Cursor table(store::compromissoTable(), formats());
        table.setDirectory(options.dir);
        table.open();
    }
    return Run(options, out, checkpoints, summary).run();
}

} // namespace lembrix::sync
