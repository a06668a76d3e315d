#pragma once
// Carries out a plan through two writers: the table's changes with what they
// agree on, in one batch of the table, then each server write, recorded as
// soon as the server acknowledges it (a new event's name before it is sent),
// so that a run cut at any point is completed by the next.
#include "sync/plan.h"
#include "sync/server_data.h"

#include <QDateTime>
#include <functional>

namespace lembrix::sync {

// The table's side of the writes. From begin to commit every put and remove
// reaches the table together, or none does; rollback drops them.
class TableWriter {
public:
    virtual ~TableWriter() = default;
    // Every appointment the table holds now: key -> description.
    virtual std::map<Key, QString> rows() = 0;
    virtual void begin() = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    // What the key holds is replaced, else it is added.
    virtual void put(const Key& key, const QString& description) = 0;
    // Nothing when the key holds nothing.
    virtual void remove(const Key& key) = 0;
};

// The server's side of the writes.
class EventWriter {
public:
    virtual ~EventWriter() = default;
    virtual QString pathFor(const QString& uid) = 0;
    virtual WriteResult create(const QString& path, const QByteArray& data) = 0;
    virtual WriteResult replace(const QString& path, const QByteArray& etag,
                                const QByteArray& data) = 0;
    virtual WriteResult remove(const QString& path, const QByteArray& etag) = 0;
};

// The points at which a run may be cut, told to whoever watches for them: the
// tests that cut a run there, as a kill would.
class Checkpoints {
public:
    virtual ~Checkpoints() = default;
    // The table's changes are recorded in the state's journal, not yet made.
    virtual void tableJournaled() {}
    // The server acknowledged the run's write number `writes`; it is not yet
    // recorded.
    virtual void acknowledged([[maybe_unused]] int writes) {}
};

struct Counts {
    int added = 0, changed = 0, deleted = 0;
};

class Applier {
public:
    Applier(Progress& progress, QStringList& notes) : progress_(progress), notes_(notes) {}

    // A new event's UID (tests give their own) and the stamp of what is written.
    std::function<QString()> newUid;
    QDateTime stamp = QDateTime::currentDateTimeUtc();
    // Told of the points where the run may be cut.
    Checkpoints* checkpoints = nullptr;

    // The table's changes of a run cut short (the base's journal), made now.
    void finishTable(const Base& base, TableWriter& table);
    // The plan's table changes, in one batch that holds nothing else. What
    // they agree on and what the table is to become are recorded first, with
    // whatever `alongside` records, so that a run cut before the table's
    // commit is finished by the next. False, and nothing changed, when the
    // table no longer holds `rows`, the table the plan was made from: plan again.
    bool toTable(const Plan& plan, const std::map<Key, QString>& rows, TableWriter& table,
                 const std::function<void()>& alongside = {});
    void toServer(const Plan& plan, EventWriter& server);

    Counts table, server;
    int writes = 0;
    bool refused = false;

private:
    // The agreed state the table's changes bring.
    void recordAgreed(const Plan& plan);
    void apply(const ServerOp& op, EventWriter& server);
    void create(const ServerOp& op, EventWriter& server);
    void resend(const ServerOp& op, EventWriter& server);
    void update(const ServerOp& op, EventWriter& server);
    void remove(const ServerOp& op, EventWriter& server);
    void refusedWith(const WriteResult& w, const QString& what);
    void ack();

    Progress& progress_;
    QStringList& notes_;
    std::set<QString> done_;     // events written this run
    bool createRefused_ = false; // deletions wait for the next run
};

// The plan's changes of the table with what each key held before, recorded
// before they are made.
std::map<Key, Journaled> journalOf(const Plan& plan, const std::map<Key, QString>& table);

// What a run cut short left to make of its table changes: those whose key
// still holds what it held before (a key changed since by the person stays).
std::map<Key, std::optional<QString>> unfinished(const std::map<Key, Journaled>& journal,
                                                 const std::map<Key, QString>& table);

// After a run cut short is finished: a key the person changed meanwhile (it
// holds neither what it held before nor what the run was to write) links
// again to what it held when the run decided, so that the next plan sees the
// person's change against that, not against the server's text it never got.
void relinkChangedMeanwhile(Progress& progress, const Base& base,
                            const std::map<Key, QString>& table);

// The table's changes counted as the run reports them.
Counts tableCounts(const Plan& plan, const std::map<Key, QString>& table);

} // namespace lembrix::sync
