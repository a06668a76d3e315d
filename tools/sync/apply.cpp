/*
 * Carries out a sync plan so that each step leaves enough recorded for a later run to go on from
 * it. Table changes are journaled with what each key held before, made in one batch, and then the
 * journal is emptied; finishTable replays a journal that was left behind. Server writes then run
 * one at a time, held back while they depend on another event's write, and the deletions wait for
 * the rest. What the server turns down becomes a note for the person and does not stop the other
 * writes.
 */
#include "sync/apply.h"

#include <QUuid>
#include <algorithm>

namespace lembrix::sync {

using store::exchange::Appointment;

// A missing value stands for an empty key on both sides. A plan that puts "B" where the table
// holds "A" gives {"A", "B"}; on an empty key it gives {none, "B"}; a deletion of "A" gives {"A",
// none}. The table must be the one from before the writes.
std::map<Key, Journaled> journalOf(const Plan& plan, const std::map<Key, QString>& table) {
    std::map<Key, Journaled> journal;
    for (const auto& [k, d] : plan.table) {
        const auto now = table.find(k);
        journal[k] = {now == table.end() ? std::nullopt : std::optional<QString>(now->second), d};
    }
    return journal;
}

std::map<Key, std::optional<QString>> unfinished(const std::map<Key, Journaled>& journal,
                                                 const std::map<Key, QString>& table) {
    std::map<Key, std::optional<QString>> left;
    for (const auto& [k, j] : journal) {
        const auto now = table.find(k);
        const std::optional<QString> held =
            now == table.end() ? std::nullopt : std::optional<QString>(now->second);
        // With before "A" and after "B": a key still holding "A" is yet to be written, one holding
        // "B" was written already, and one holding "C" was changed by the person and is left
        // alone. The second test drops entries whose before and after are equal.
        if (held == j.before && held != j.after)
            left[k] = j.after;
    }
    return left;
}

void relinkChangedMeanwhile(Progress& progress, const Base& base,
                            const std::map<Key, QString>& table) {
    for (const auto& entry : base.journal) {
        const Key& k = entry.first;
        const Journaled& j = entry.second;
        const auto now = table.find(k);
        const std::optional<QString> held =
            now == table.end() ? std::nullopt : std::optional<QString>(now->second);
        // Only a key holding a third value goes on, and only if it held something before: without
        // a former text there is nothing to link it to.
        if (held == j.before || held == j.after || !j.before)
            continue;
        const auto link = base.links.find(k);
        if (link != base.links.end()) {
            progress.putLink(k, {link->second.path, *j.before});
            continue;
        }
        // The run was moving the event here: its link is still at the
        // server's minute, with the text that was to come here. It links
        // here again, to what this minute held when the run decided.
        const auto moving = std::find_if(base.links.begin(), base.links.end(), [&](const auto& l) {
            // The candidate is an event whose linked text is the one that was to come here, whose
            // own key is now empty in the table, and which the journal does not touch. A journaled
            // deletion has no text to come, so it matches no link.
            return l.second.description == j.after && !table.count(l.first) &&
                   !base.journal.count(l.first);
        });
        // An event linked from several keys is left as it is, because dropping and putting it back
        // below restores one link only.
        if (moving == base.links.end() ||
            std::count_if(base.links.begin(), base.links.end(),
                          [&](const auto& l) { return l.second.path == moving->second.path; }) != 1)
            continue;
        // Copied, not referenced: when `base` is what `progress` changes, dropping the event could
        // take away the entry that `moving` points to.
        const QString path = moving->second.path;
        const auto event = base.events.find(path);
        if (event == base.events.end() || event->second.repeating)
            continue;
        const EventState kept = event->second; // `base` may be what `progress` changes
        progress.dropEvent(path);
        progress.putEvent(path, kept);
        progress.putLink(k, {path, *j.before});
    }
}

// Needs the table as it was before the writes. Read afterwards, an added key would already be
// there and count as changed.
Counts tableCounts(const Plan& plan, const std::map<Key, QString>& table) {
    Counts c;
    for (const auto& [k, d] : plan.table) {
        if (!d)
            ++c.deleted;
        else if (table.count(k))
            ++c.changed;
        else
            ++c.added;
    }
    return c;
}

namespace {

// A batch of the table's writes: rolled back unless committed.
class TableBatch {
public:
    // If begin throws, the object was never built, so its destructor does not run and no rollback
    // is called for a batch that did not open.
    explicit TableBatch(TableWriter& table) : table_(table) { table_.begin(); }
    ~TableBatch() {
        if (open_)
            table_.rollback();
    }
    TableBatch(const TableBatch&) = delete;
    TableBatch& operator=(const TableBatch&) = delete;

    void commit() {
        table_.commit();
        // Set only after the table's commit has returned, so a commit that throws still ends in a
        // rollback.
        open_ = false;
    }

private:
    TableWriter& table_;
    bool open_ = true;
};

// Removals first: a key's new appointment may take the place of another's.
void write(TableWriter& table, const std::map<Key, std::optional<QString>>& changes) {
    for (const auto& [k, d] : changes)
        if (!d)
            table.remove(k);
    for (const auto& [k, d] : changes)
        if (d)
            table.put(k, *d);
}

} // namespace

void Applier::finishTable(const Base& base, TableWriter& table) {
    if (base.journal.empty())
        return;
    // Declared outside the block because the relinking needs the rows after the batch is closed.
    std::map<Key, QString> rows;
    {
        TableBatch batch(table);
        write(table, unfinished(base.journal, table.rows()));
        // Read again after the writes, so that relinking sees the finished keys holding their new
        // text and passes over them.
        rows = table.rows();
        batch.commit();
    }
    // The journal is emptied only once the batch is committed. A run cut in between finds the keys
    // holding their `after` value and has nothing to write again. Relinking goes first because it
    // reads the journal, which may be the very one emptied here.
    progress_.begin();
    relinkChangedMeanwhile(progress_, base, rows);
    progress_.setJournal({});
    progress_.commit();
}

bool Applier::toTable(const Plan& plan, const std::map<Key, QString>& rows, TableWriter& table,
                      const std::function<void()>& alongside) {
    TableBatch batch(table);
    // Compared inside the batch, so the check and the writes belong together. On a difference the
    // return leaves the batch uncommitted and it is rolled back, with the progress not yet
    // touched.
    if (table.rows() != rows)
        return false;
    // The agreed state, what `alongside` records and the journal go into one commit of the
    // progress. Split up, a cut could leave events recorded as agreed with no journal to bring the
    // table up to them.
    progress_.begin();
    recordAgreed(plan);
    if (alongside)
        alongside();
    progress_.setJournal(journalOf(plan, rows));
    progress_.commit();
    if (checkpoints)
        checkpoints->tableJournaled();
    write(table, plan.table);
    // The parameter hides the member of the same name, hence `this->`. The counts use `rows`, the
    // table before the writes.
    this->table = tableCounts(plan, rows);
    batch.commit();
    progress_.begin();
    progress_.setJournal({});
    progress_.commit();
    return true;
}

// Expects the caller to have begun the progress's batch and to commit it.
void Applier::recordAgreed(const Plan& plan) {
    for (const QString& path : plan.donePending)
        progress_.setPending(path, false);
    for (const QString& path : plan.doneSent)
        progress_.setSent(path, std::nullopt);
    for (const auto& [path, a] : plan.agreed) {
        // Dropped first even when the event is put back, so its record is rebuilt from the plan
        // alone. An agreed entry with no event ends here, as one that is gone.
        progress_.dropEvent(path);
        if (!a.event)
            continue;
        progress_.putEvent(path, *a.event);
        for (const auto& [k, d] : a.links)
            progress_.putLink(k, {path, d});
    }
}

void Applier::toServer(const Plan& plan, EventWriter& server) {
    // Deletions last, and none after a refused creation: a new event may be
    // the replacement of the one deleted (its day, time and text all changed
    // here), and the phone keeps that one until the new one is stored.
    std::vector<const ServerOp*> left, removals;
    // Splits the operations while keeping the plan's order within each group. The pointers refer
    // into `plan.server`, so the plan must outlive this call and stay unchanged.
    for (const ServerOp& op : plan.server)
        (op.kind == ServerOp::Remove ? removals : left).push_back(&op);
    const auto run = [&](std::vector<const ServerOp*>& ops) {
        // Passes over the list until one of them applies nothing. If A waits for B and stands
        // before it, the first pass skips A and applies B, and the second applies A. Operations
        // that wait for each other end the loop and stay in the list.
        for (bool progress = true; progress && !ops.empty();) {
            progress = false;
            for (auto it = ops.begin(); it != ops.end();) {
                if (!(*it)->after.isEmpty() && !done_.count((*it)->after)) {
                    ++it;
                    continue;
                }
                // Taken off the list whatever the server answered, so a refused write is not
                // repeated in this run. Its path then is not in `done_`, and what waits for it
                // stays waiting.
                apply(**it, server);
                it = ops.erase(it);
                progress = true;
            }
        }
    };
    run(left);
    if (createRefused_) {
        for (const ServerOp* op : removals)
            notes_ << QStringLiteral("%1: %2 is not deleted on the server yet: an appointment new "
                                     "here, maybe its replacement, was refused; it is deleted "
                                     "once that one is stored")
                          .arg(fileOf(op->path), named(op->from, op->description));
        removals.clear();
    }
    // What still waits goes in front of the deletions and is tried again with them, since a
    // deletion may be just what it waits for: once that path is in `done_`, the next pass sends
    // it.
    left.insert(left.end(), removals.begin(), removals.end());
    run(left);
    for (const ServerOp* op : left)
        notes_ << QStringLiteral("%1: %2 waits for a change of another event; it is sent by a "
                                 "later run")
                      .arg(fileOf(op->path), named(op->to, op->description));
}

void Applier::apply(const ServerOp& op, EventWriter& server) {
    {
        switch (op.kind) {
        case ServerOp::Create:
            create(op, server);
            break;
        case ServerOp::Update:
            update(op, server);
            break;
        case ServerOp::Remove:
            remove(op, server);
            break;
        }
    }
}

// Runs between the server's acknowledgement and its recording, so a watcher can cut the run at
// exactly that point. The count goes up first: the first write is number 1.
void Applier::ack() {
    ++writes;
    if (checkpoints)
        checkpoints->acknowledged(writes);
}

namespace {

// What the person can do about a refusal, by the server's answer (some
// servers say a full quota with another status than 507).
QString remedy(int status, const QString& reason) {
    // A 403 whose reason mentions a quota thus gets the advice to make room, not the one about the
    // account's right to write.
    if (reason.contains(QLatin1String("quota"), Qt::CaseInsensitive))
        status = 507;
    switch (status) {
    case 507:
        return QStringLiteral("the calendar on the server is full: make room there");
    case 413:
        return QStringLiteral("it is too large for the server: shorten its description here");
    case 401:
    case 403:
        return QStringLiteral("if it is refused again, check that this account may write to the "
                              "calendar, or change the appointment here");
    default:
        return QStringLiteral("if it is refused again, change the appointment here or ask "
                              "whoever keeps the server");
    }
}

} // namespace

void Applier::refusedWith(const WriteResult& w, const QString& what) {
    notes_ << QStringLiteral("the server refused %1 (HTTP %2%3); it stays as it is and the next "
                             "run tries again; %4")
                  .arg(what)
                  .arg(w.status)
                  .arg(w.reason.isEmpty() ? QString() : ": " + w.reason,
                       remedy(w.status, w.reason));
    // Tells the caller that some write was refused, of whatever kind. Holding back the deletions
    // hangs on `createRefused_`, which create and resend set themselves.
    refused = true;
}

namespace {

// The UID a creation of ours was sent with.
QString uidIn(const QByteArray& data) {
    // Takes the first line that starts with UID: and trims it, because splitting at the line feed
    // leaves a carriage return at its end. Without such a line the result is empty and resend
    // falls back on the file's name.
    for (const QByteArray& line : data.split('\n'))
        if (line.startsWith("UID:"))
            return QString::fromUtf8(line.mid(4)).trimmed();
    return {};
}

} // namespace

// Sent before without its answer: again under the same name, only where no
// event is (If-None-Match), so that a write still on its way and this one
// make one event. What it is to hold is recorded as a change sent, so that a
// run cut after this write knows the event by what it holds then.
void Applier::resend(const ServerOp& op, EventWriter& to) {
    QString uid = uidIn(op.data);
    // The name without its ending: "abc.ics" gives "abc", and a name without ".ics" is used whole.
    if (uid.isEmpty())
        uid = fileOf(op.path).chopped(fileOf(op.path).endsWith(QLatin1String(".ics")) ? 4 : 0);
    // Built anew from the operation instead of sending the old data, so it holds the appointment's
    // present day, time and text.
    const QByteArray data = newEventData(uid, appointmentAt(op.to, op.description), stamp);
    progress_.begin();
    progress_.setSent(op.path, std::pair<Key, QString>(op.to, op.description));
    progress_.commit();
    const WriteResult w = to.create(op.path, data);
    if (w.done)
        ack();
    progress_.begin();
    if (w.done) {
        progress_.dropEvent(op.path);
        progress_.putEvent(op.path, {w.etag, data, false});
        progress_.putLink(op.to, {op.path, op.description});
        // `server` is the counts here, as this method and create call their writer `to`; update
        // and remove hide the counts behind a parameter and reach them through `this->`.
        ++server.added;
        done_.insert(op.path);
    } else {
        progress_.setSent(op.path, std::nullopt);
    }
    progress_.commit();
    // The server already holds an event under this name. That is neither a success nor a refusal,
    // so the deletions are not held back for it.
    if (w.changedMeanwhile)
        notes_ << QStringLiteral("%1: %2 reached the server from a run cut short; the next run "
                                 "reads it back")
                      .arg(fileOf(op.path), named(op.to, op.description));
    else if (!w.done) {
        createRefused_ = true;
        refusedWith(w, QStringLiteral("the new appointment %1").arg(named(op.to, op.description)));
    }
}

void Applier::create(const ServerOp& op, EventWriter& to) {
    // An operation that already has a path is a creation sent by an earlier run; a first creation
    // gets its path below.
    if (!op.path.isEmpty()) {
        resend(op, to);
        return;
    }
    const QString uid =
        newUid ? newUid()
               : QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral("-lembrix");
    const QString path = to.pathFor(uid);
    const QByteArray data = newEventData(uid, appointmentAt(op.to, op.description), stamp);
    // Its name first: a run cut after sending finds the event, not a stranger.
    progress_.begin();
    // The etag stays empty until the server gives one. Event, link and pending mark are committed
    // together before anything is sent.
    progress_.putEvent(path, {{}, data, false});
    progress_.putLink(op.to, {path, op.description});
    progress_.setPending(path, true);
    progress_.commit();
    const WriteResult w = to.create(path, data);
    if (w.done)
        ack();
    progress_.begin();
    if (w.done) {
        // Only the etag is new; the link was recorded before the sending and still holds.
        progress_.putEvent(path, {w.etag, data, false});
        progress_.setPending(path, false);
        ++server.added;
    } else if (w.changedMeanwhile) {
        // An event is there under its name already: this very write, sent
        // once more on a new connection. It stays pending; a listing tells.
        notes_ << QStringLiteral("%1: %2 is on the server already; the next run reads it back")
                      .arg(fileOf(path), named(op.to, op.description));
    } else {
        // The server stored nothing, so the record made before sending is taken back, and the
        // deletions wait because of `createRefused_`.
        progress_.dropEvent(path);
        createRefused_ = true;
        refusedWith(w, QStringLiteral("the new appointment %1").arg(named(op.to, op.description)));
    }
    progress_.commit();
}

void Applier::update(const ServerOp& op, EventWriter& server) {
    // Passes on only what changed here; the rest comes from the server's own data in `op.data`.
    // With just the text changed, the time goes in as no value.
    const QByteArray data =
        changedEventData(op.data, op.from, op.when ? std::optional<Key>(op.to) : std::nullopt,
                         op.text ? std::optional<QString>(op.description) : std::nullopt, stamp);
    if (data.isEmpty()) {
        notes_ << QStringLiteral("%1: the server's event cannot be read, so %2 is not sent")
                      .arg(fileOf(op.path), named(op.to, op.description));
        return;
    }
    // Records what is being sent before it goes out. A run cut before the answer leaves this
    // record for the next one, while any answer other than success withdraws it below.
    progress_.begin();
    progress_.setSent(op.path, std::pair<Key, QString>(op.to, op.description));
    progress_.commit();
    const WriteResult w = server.replace(op.path, op.etag, data);
    if (!w.done) {
        progress_.begin();
        progress_.setSent(op.path, std::nullopt);
        progress_.commit();
    }
    if (w.done) {
        ack();
        progress_.begin();
        // The old record goes before the new one comes, so a moved event is linked at its new key.
        progress_.dropEvent(op.path);
        progress_.putEvent(op.path, {w.etag, data, false});
        progress_.putLink(op.to, {op.path, op.description});
        progress_.commit();
        ++this->server.changed;
        done_.insert(op.path);
    } else if (w.changedMeanwhile) {
        notes_ << QStringLiteral("%1: changed on the server meanwhile; %2 is not sent, the next "
                                 "run brings the server's version")
                      .arg(fileOf(op.path), named(op.to, op.description));
    } else {
        refusedWith(w, QStringLiteral("the change of %1").arg(named(op.to, op.description)));
    }
}

void Applier::remove(const ServerOp& op, EventWriter& server) {
    // Unlike create and update, nothing is recorded beforehand. The event's record goes only after
    // the server has confirmed; a refusal or a change meanwhile leaves it in place.
    const WriteResult w = server.remove(op.path, op.etag);
    if (w.done) {
        ack();
        progress_.begin();
        progress_.dropEvent(op.path);
        progress_.commit();
        ++this->server.deleted;
        done_.insert(op.path);
    } else if (w.changedMeanwhile) {
        notes_ << QStringLiteral("%1: changed on the server meanwhile; not deleted, the next run "
                                 "brings the server's version")
                      .arg(fileOf(op.path));
    } else {
        refusedWith(w, QStringLiteral("to delete %1").arg(named(op.from, op.description)));
    }
}

} // namespace lembrix::sync
