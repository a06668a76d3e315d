#pragma once
// What the calendar sync remembers between runs, in its own SQLite file beside
// the table (lembrix-sync.db): the calendar, its sync token, each server event
// with its ETag and data, and which appointment each event gave.
#include <QByteArray>
#include <QString>
#include <map>
#include <utility>

struct sqlite3;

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

class State {
public:
    // Opens DIR/lembrix-sync.db, creating it when missing, and takes the
    // lock that keeps a second sync of DIR out. SyncError when it cannot.
    explicit State(const QString& dir);
    ~State();
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    static QString fileName();

    QString setting(const QString& name) const;
    std::map<QString, EventState> events;
    std::map<Key, Link> links;

    // Every write goes through one transaction: begin, the changes, commit.
    void begin();
    void commit();
    void setSetting(const QString& name, const QString& value);
    void putEvent(const QString& path, const EventState& e);
    void dropEvent(const QString& path); // with its links
    void putLink(const Key& key, const Link& link);
    void dropLink(const Key& key);

private:
    void exec(const char* sql);
    void run(const char* sql, const QList<QVariant>& values);
    [[noreturn]] void fail(const QString& what) const;

    QString path_;
    sqlite3* db_ = nullptr;
    int lockFd_ = -1;
    std::map<QString, QString> settings_;
    bool open_ = false;
};

} // namespace lembrix::sync
