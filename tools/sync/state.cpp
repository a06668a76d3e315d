/*
 * Keeps the sync state in a SQLite database and mirrors it in memory: construction takes a lock
 * file, restricts the files' modes, opens the database, creates missing tables and loads every row
 * into `settings_` and `base`. Readers then use those copies, while each setter writes its row
 * first and changes the copy only once the write has succeeded. The copies change at once, not at
 * commit. Writes that belong together go between begin() and commit(); a transaction still open at
 * destruction is rolled back. SQLite errors in opening, loading and writing leave as SyncError.
 */
#include "sync/state.h"
#include "sync/sync_error.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lembrix::sync {

namespace {

// Run at each opening, so every statement must tolerate what is already there; IF NOT EXISTS
// leaves an existing table's columns as they are. The inserts below give values by position, so a
// column's place here must match them. The key of `link` lets a day and time belong to one event
// only, while one event may have many links, which `link_path` finds by path.
const char* const schema = R"sql(
PRAGMA journal_mode = WAL;
CREATE TABLE IF NOT EXISTS setting (name TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS event (
    path TEXT PRIMARY KEY, etag BLOB NOT NULL, data BLOB NOT NULL, repeating INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS link (
    day INTEGER NOT NULL, hora TEXT NOT NULL, path TEXT NOT NULL, descricao TEXT NOT NULL,
    PRIMARY KEY (day, hora));
CREATE INDEX IF NOT EXISTS link_path ON link (path);
CREATE TABLE IF NOT EXISTS pending (path TEXT PRIMARY KEY);
CREATE TABLE IF NOT EXISTS sent (
    path TEXT PRIMARY KEY, day INTEGER NOT NULL, hora TEXT NOT NULL, descricao TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS journal (
    day INTEGER NOT NULL, hora TEXT NOT NULL, before TEXT, after TEXT, PRIMARY KEY (day, hora));
)sql";

// The texts and bytes of the state are stored as BLOBs, byte for byte.
db::Value blob(const QString& text) {
    return db::Blob{text.toUtf8()};
}

db::Value blob(const QByteArray& bytes) {
    return db::Blob{bytes};
}

db::Value blob(const std::optional<QString>& text) {
    return text ? blob(*text) : db::Value();
}

// The way back for the optional overload of blob(): a NULL column reads as no text, distinct from
// a text that is empty.
std::optional<QString> optionalText(const db::Statement& st, int column) {
    return st.isNull(column) ? std::nullopt
                             : std::optional<QString>(QString::fromUtf8(st.bytes(column)));
}

} // namespace

QString State::fileName() {
    return QStringLiteral("lembrix-sync.db");
}

State::State(const QString& dir) : path_(QDir(dir).filePath(fileName())) {
    const QByteArray lockName = QFile::encodeName(QDir(dir).filePath("lembrix-sync.lock"));
    // The file's existence means nothing, only the flock on it does: a run that crashed leaves the
    // file but not the lock. O_CLOEXEC keeps a program started from here from inheriting the
    // descriptor and holding the lock on.
    lockFd_ = ::open(lockName.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd_ < 0)
        throw SyncError(QStringLiteral("cannot write in %1").arg(dir));
    try {
        // LOCK_NB makes a second run fail at once instead of waiting for the first.
        if (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0)
            throw SyncError(QStringLiteral("another sync of %1 is running").arg(dir));
        // Before SQLite opens the state: the file then already exists with its narrow mode. Also,
        // closing any descriptor of a file drops the process's POSIX locks on it, so keepPrivate()
        // must not open and close these files while SQLite has them open.
        keepPrivate();
        try {
            db_.emplace(QFile::encodeName(path_), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, 5000);
        } catch (const EngineError& e) {
            fail(QStringLiteral("cannot be opened"), e.message());
        }
        exec(schema);
        // In WAL mode FULL syncs the log at each commit, so a committed transaction survives a
        // power loss.
        exec("PRAGMA synchronous = FULL");
        try {
            load();
        } catch (const EngineError& e) {
            fail(QStringLiteral("cannot be opened"), e.message());
        }
    } catch (...) {
        // The destructor does not run for a constructor that throws, so its cleanup is repeated
        // here, in the same order: database first, lock last.
        db_.reset();
        ::close(lockFd_); // and with it the lock
        throw;
    }
}

// The state holds every event's text and the calendar's address: for its
// owner's eyes only, and so are the lock and SQLite's files beside it (which
// SQLite makes with the state's own mode), also those of older runs.
void State::keepPrivate() {
    const auto narrow = [](int fd) {
        struct stat st {};
        // Only the owner's bits are kept, and only when group or others have some: 0644 becomes
        // 0600, while 0600 is not touched. A descriptor of -1 is passed over.
        if (fd >= 0 && ::fstat(fd, &st) == 0 && (st.st_mode & (S_IRWXG | S_IRWXO)))
            ::fchmod(fd, st.st_mode & S_IRWXU);
    };
    narrow(lockFd_);
    const QByteArray name = QFile::encodeName(path_);
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        fail(QStringLiteral("cannot be opened"), QString::fromLocal8Bit(std::strerror(errno)));
    narrow(fd);
    ::close(fd);
    for (const char* suffix : {"-wal", "-shm"}) {
        // No O_CREAT: these files exist only at times, and an absent one gives -1, which is no
        // error here.
        const int side = ::open((name + suffix).constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        narrow(side);
        if (side >= 0)
            ::close(side);
    }
}

void State::load() {
    db::Statement st(*db_, "SELECT name, value FROM setting");
    while (st.step())
        settings_[st.text(0)] = st.text(1);
    db::Statement ev(*db_, "SELECT path, etag, data, repeating FROM event");
    while (ev.step())
        base.events[QString::fromUtf8(ev.bytes(0))] = {ev.bytes(1), ev.bytes(2),
                                                       ev.integer(3) != 0};
    db::Statement ln(*db_, "SELECT day, hora, path, descricao FROM link");
    while (ln.step())
        base.links[{ln.integer(0), QString::fromUtf8(ln.bytes(1))}] = {
            QString::fromUtf8(ln.bytes(2)), QString::fromUtf8(ln.bytes(3))};
    db::Statement pe(*db_, "SELECT path FROM pending");
    while (pe.step())
        base.pending.insert(QString::fromUtf8(pe.bytes(0)));
    db::Statement se(*db_, "SELECT path, day, hora, descricao FROM sent");
    while (se.step())
        base.sent[QString::fromUtf8(se.bytes(0))] = {
            {se.integer(1), QString::fromUtf8(se.bytes(2))}, QString::fromUtf8(se.bytes(3))};
    db::Statement jo(*db_, "SELECT day, hora, before, after FROM journal");
    while (jo.step())
        base.journal[{jo.integer(0), QString::fromUtf8(jo.bytes(1))}] = {optionalText(jo, 2),
                                                                         optionalText(jo, 3)};
}

State::~State() {
    // The rollback needs the connection, and the lock must outlast it, so that no other run opens
    // the state while this one is still closing it.
    if (open_) {
        try {
            db_->exec("ROLLBACK");
        } catch (const EngineError&) {
            // SQLite has already rolled back whatever it could not keep.
        }
    }
    db_.reset();
    ::close(lockFd_);
}

void State::fail(const QString& what, const QString& detail) const {
    throw SyncError(QStringLiteral("the sync state %1 %2 (%3)").arg(path_, what, detail));
}

void State::exec(const char* sql) {
    try {
        db_->exec(sql);
    } catch (const EngineError& e) {
        fail(QStringLiteral("cannot be written"), e.message());
    }
}

void State::run(const char* sql, const db::Values& values) {
    try {
        // One step completes these statements, as none of them returns rows.
        db::Statement(*db_, sql).bind(values).step();
    } catch (const EngineError& e) {
        fail(QStringLiteral("cannot be written"), e.message());
    }
}

QString State::setting(const QString& name) const {
    const auto it = settings_.find(name);
    return it == settings_.end() ? QString() : it->second;
}

void State::begin() {
    // IMMEDIATE takes the write lock now, so a busy database is reported here and not halfway
    // through the writes. If it fails, `open_` stays false and the destructor has nothing to roll
    // back.
    exec("BEGIN IMMEDIATE");
    open_ = true;
}

void State::commit() {
    // When this throws, `open_` stays true and the destructor still tries to roll back.
    exec("COMMIT");
    open_ = false;
}

void State::setSetting(const QString& name, const QString& value) {
    run("INSERT OR REPLACE INTO setting VALUES (?1, ?2)", {blob(name), blob(value)});
    settings_[name] = value;
}

void State::putEvent(const QString& path, const EventState& e) {
    run("INSERT OR REPLACE INTO event VALUES (?1, ?2, ?3, ?4)",
        {blob(path), blob(e.etag), blob(e.data), qint64{e.repeating}});
    base.events[path] = e;
}

// Removes the event from four tables, so it needs a transaction around it to be all or nothing.
// Links go by path: a minute that putLink() has meanwhile given to another event stays with that
// event.
void State::dropEvent(const QString& path) {
    run("DELETE FROM event WHERE path = ?1", {blob(path)});
    run("DELETE FROM link WHERE path = ?1", {blob(path)});
    setPending(path, false);
    setSent(path, std::nullopt);
    base.events.erase(path);
    std::erase_if(base.links, [&](const auto& l) { return l.second.path == path; });
}

// A link already held with the same path and text costs no write. Otherwise it replaces whatever
// held that day and time, even another event's link, in the table and in the map alike.
void State::putLink(const Key& key, const Link& link) {
    const auto known = base.links.find(key);
    if (known != base.links.end() && known->second.path == link.path &&
        known->second.description == link.description)
        return;
    run("INSERT OR REPLACE INTO link VALUES (?1, ?2, ?3, ?4)",
        {qint64{key.first}, blob(key.second), blob(link.path), blob(link.description)});
    base.links[key] = link;
}

void State::setPending(const QString& path, bool pending) {
    // count() on a set gives 0 or 1, so this compares the present state with the wanted one.
    if (base.pending.count(path) == size_t(pending))
        return;
    if (pending) {
        run("INSERT OR REPLACE INTO pending VALUES (?1)", {blob(path)});
        base.pending.insert(path);
    } else {
        run("DELETE FROM pending WHERE path = ?1", {blob(path)});
        base.pending.erase(path);
    }
}

// At most one sent change is kept per path: a new one replaces the old, and nullopt only removes
// it.
void State::setSent(const QString& path, const std::optional<std::pair<Key, QString>>& to) {
    if (!to && !base.sent.count(path))
        return;
    run("DELETE FROM sent WHERE path = ?1", {blob(path)});
    base.sent.erase(path);
    if (!to)
        return;
    run("INSERT INTO sent VALUES (?1, ?2, ?3, ?4)",
        {blob(path), qint64{to->first.first}, blob(to->first.second), blob(to->second)});
    base.sent[path] = *to;
}

// The journal is replaced as a whole, never merged: entries missing from the argument are gone,
// and an empty map clears it.
void State::setJournal(const std::map<Key, Journaled>& journal) {
    if (journal.empty() && base.journal.empty())
        return;
    run("DELETE FROM journal", {});
    for (const auto& [k, j] : journal)
        run("INSERT INTO journal VALUES (?1, ?2, ?3, ?4)",
            {qint64{k.first}, blob(k.second), blob(j.before), blob(j.after)});
    base.journal = journal;
}

} // namespace lembrix::sync
