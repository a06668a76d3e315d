#pragma once
// What the calendar sync remembers between runs, in its own SQLite file beside
// the table (lembrix-sync.db): the calendar, its sync token, each server event
// with its ETag and data, and which appointment each event gave.
#include "platform/db/database.h"
#include "platform/db/statement.h"

#include <QByteArray>
#include <QString>
#include <map>
#include <optional>
#include <set>
#include <utility>

namespace lembrix::sync {

// An appointment's key: its Julian day and its Hora text.
using Key = std::pair<qint64, QString>;

struct EventState {
    QByteArray etag;
    QByteArray data;
    bool repeating = false;
};

struct Link {
    QString path;        // the event it belongs to
    QString description; // as last synced
};

// What the last run agreed on: events by path, appointments by key, and the
// new events sent without their answer recorded.
// A change of the table this run recorded before making it: what the key
// held before and what it is to hold (none: no appointment).
struct Journaled {
    std::optional<QString> before, after;
    bool operator==(const Journaled&) const = default;
};

struct Base {
    std::map<QString, EventState> events;
    std::map<Key, Link> links;
    std::set<QString> pending;
    std::map<Key, Journaled> journal; // the table's changes not yet known to be made
    // Changes sent without their answer recorded: by path, the start and
    // description the event was to have.
    std::map<QString, std::pair<Key, QString>> sent;
};

// Where agreement is recorded: the sync state, or a test's memory. Writes
// between begin and commit count together or not at all.
class Progress {
public:
    virtual ~Progress() = default;
    virtual void begin() = 0;
    virtual void commit() = 0;
    virtual void putEvent(const QString& path, const EventState& e) = 0;
    virtual void dropEvent(const QString& path) = 0; // with its links and pending mark
    virtual void putLink(const Key& key, const Link& link) = 0;
    virtual void setPending(const QString& path, bool pending) = 0;
    virtual void setJournal(const std::map<Key, Journaled>& journal) = 0; // empty: cleared
    // A change of an event about to be sent: its start and description to be.
    virtual void setSent(const QString& path, const std::optional<std::pair<Key, QString>>& to) = 0;
};

class State : public Progress {
public:
    // Opens DIR/lembrix-sync.db, creating it when missing, and takes the
    // lock that keeps a second sync of DIR out. SyncError when it cannot.
    explicit State(const QString& dir);
    ~State() override;
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    static QString fileName();

    QString setting(const QString& name) const;
    Base base;

    // Every write goes through one transaction: begin, the changes, commit.
    void begin() override;
    void commit() override;
    void setSetting(const QString& name, const QString& value);
    void putEvent(const QString& path, const EventState& e) override;
    void dropEvent(const QString& path) override;
    void putLink(const Key& key, const Link& link) override;
    void setPending(const QString& path, bool pending) override;
    void setJournal(const std::map<Key, Journaled>& journal) override;
    void setSent(const QString& path, const std::optional<std::pair<Key, QString>>& to) override;

private:
    void keepPrivate();
    void load();
    void exec(const char* sql);
    void run(const char* sql, const db::Values& values);
    // The SyncError for a failure of the file, in the words the user reads.
    [[noreturn]] void fail(const QString& what, const QString& detail) const;

    QString path_;
    int lockFd_ = -1;
    std::optional<db::Database> db_;
    std::map<QString, QString> settings_;
    bool open_ = false;
};

} // namespace lembrix::sync
