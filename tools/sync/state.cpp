#include "sync/state.h"
#include "sync/sync_error.h"

#include <QDir>
#include <QFile>
#include <QVariant>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

namespace lembrix::sync {

namespace {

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

struct Stmt {
    sqlite3_stmt* s = nullptr;
    ~Stmt() { sqlite3_finalize(s); }
};

} // namespace

QString State::fileName() {
    return QStringLiteral("lembrix-sync.db");
}

State::State(const QString& dir) : path_(QDir(dir).filePath(fileName())) {
    const QByteArray lockName = QFile::encodeName(QDir(dir).filePath("lembrix-sync.lock"));
    lockFd_ = ::open(lockName.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd_ < 0)
        throw SyncError(QStringLiteral("cannot write in %1").arg(dir));
    if (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0)
        throw SyncError(QStringLiteral("another sync of %1 is running").arg(dir));
    if (sqlite3_open_v2(QFile::encodeName(path_).constData(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
        fail(QStringLiteral("cannot be opened"));
    sqlite3_busy_timeout(db_, 5000);
    exec(schema);
    exec("PRAGMA synchronous = FULL");

    Stmt st;
    sqlite3_prepare_v2(db_, "SELECT name, value FROM setting", -1, &st.s, nullptr);
    while (sqlite3_step(st.s) == SQLITE_ROW)
        settings_[QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st.s, 0)))] =
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st.s, 1)));
    Stmt ev;
    sqlite3_prepare_v2(db_, "SELECT path, etag, data, repeating FROM event", -1, &ev.s, nullptr);
    auto blob = [](sqlite3_stmt* s, int i) {
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(s, i)),
                          sqlite3_column_bytes(s, i));
    };
    while (sqlite3_step(ev.s) == SQLITE_ROW)
        base.events[QString::fromUtf8(blob(ev.s, 0))] = {blob(ev.s, 1), blob(ev.s, 2),
                                                         sqlite3_column_int(ev.s, 3) != 0};
    Stmt ln;
    sqlite3_prepare_v2(db_, "SELECT day, hora, path, descricao FROM link", -1, &ln.s, nullptr);
    while (sqlite3_step(ln.s) == SQLITE_ROW)
        base.links[{sqlite3_column_int64(ln.s, 0), QString::fromUtf8(blob(ln.s, 1))}] = {
            QString::fromUtf8(blob(ln.s, 2)), QString::fromUtf8(blob(ln.s, 3))};
    Stmt pe;
    sqlite3_prepare_v2(db_, "SELECT path FROM pending", -1, &pe.s, nullptr);
    while (sqlite3_step(pe.s) == SQLITE_ROW)
        base.pending.insert(QString::fromUtf8(blob(pe.s, 0)));
    Stmt se;
    sqlite3_prepare_v2(db_, "SELECT path, day, hora, descricao FROM sent", -1, &se.s, nullptr);
    while (sqlite3_step(se.s) == SQLITE_ROW)
        base.sent[QString::fromUtf8(blob(se.s, 0))] = {
            {sqlite3_column_int64(se.s, 1), QString::fromUtf8(blob(se.s, 2))},
            QString::fromUtf8(blob(se.s, 3))};
    Stmt jo;
    sqlite3_prepare_v2(db_, "SELECT day, hora, before, after FROM journal", -1, &jo.s, nullptr);
    auto text = [&](sqlite3_stmt* s, int i) {
        return sqlite3_column_type(s, i) == SQLITE_NULL
                   ? std::nullopt
                   : std::optional<QString>(QString::fromUtf8(blob(s, i)));
    };
    while (sqlite3_step(jo.s) == SQLITE_ROW)
        base.journal[{sqlite3_column_int64(jo.s, 0), QString::fromUtf8(blob(jo.s, 1))}] = {
            text(jo.s, 2), text(jo.s, 3)};
}

State::~State() {
    if (open_)
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db_);
    if (lockFd_ >= 0)
        ::close(lockFd_);
}

void State::fail(const QString& what) const {
    throw SyncError(QStringLiteral("the sync state %1 %2 (%3)")
                        .arg(path_, what, QString::fromUtf8(db_ ? sqlite3_errmsg(db_) : "")));
}

void State::exec(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(QStringLiteral("cannot be written"));
}

void State::run(const char* sql, const QList<QVariant>& values) {
    Stmt st;
    if (sqlite3_prepare_v2(db_, sql, -1, &st.s, nullptr) != SQLITE_OK)
        fail(QStringLiteral("cannot be written"));
    for (int i = 0; i < values.size(); ++i) {
        const QVariant& v = values[i];
        if (v.isNull()) {
            sqlite3_bind_null(st.s, i + 1);
        } else if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int) {
            sqlite3_bind_int64(st.s, i + 1, v.toLongLong());
        } else {
            const QByteArray bytes =
                v.typeId() == QMetaType::QByteArray ? v.toByteArray() : v.toString().toUtf8();
            sqlite3_bind_blob(st.s, i + 1, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        }
    }
    if (sqlite3_step(st.s) != SQLITE_DONE)
        fail(QStringLiteral("cannot be written"));
}

QString State::setting(const QString& name) const {
    const auto it = settings_.find(name);
    return it == settings_.end() ? QString() : it->second;
}

void State::begin() {
    exec("BEGIN IMMEDIATE");
    open_ = true;
}

void State::commit() {
    exec("COMMIT");
    open_ = false;
}

void State::setSetting(const QString& name, const QString& value) {
    run("INSERT OR REPLACE INTO setting VALUES (?1, ?2)", {name, value});
    settings_[name] = value;
}

void State::putEvent(const QString& path, const EventState& e) {
    run("INSERT OR REPLACE INTO event VALUES (?1, ?2, ?3, ?4)",
        {path, e.etag, e.data, qlonglong(e.repeating)});
    base.events[path] = e;
}

void State::dropEvent(const QString& path) {
    run("DELETE FROM event WHERE path = ?1", {path});
    run("DELETE FROM link WHERE path = ?1", {path});
    setPending(path, false);
    setSent(path, std::nullopt);
    base.events.erase(path);
    std::erase_if(base.links, [&](const auto& l) { return l.second.path == path; });
}

void State::putLink(const Key& key, const Link& link) {
    const auto known = base.links.find(key);
    if (known != base.links.end() && known->second.path == link.path &&
        known->second.description == link.description)
        return;
    run("INSERT OR REPLACE INTO link VALUES (?1, ?2, ?3, ?4)",
        {qlonglong(key.first), key.second, link.path, link.description});
    base.links[key] = link;
}

void State::setPending(const QString& path, bool pending) {
    if (base.pending.count(path) == size_t(pending))
        return;
    if (pending) {
        run("INSERT OR REPLACE INTO pending VALUES (?1)", {path});
        base.pending.insert(path);
    } else {
        run("DELETE FROM pending WHERE path = ?1", {path});
        base.pending.erase(path);
    }
}

void State::setSent(const QString& path, const std::optional<std::pair<Key, QString>>& to) {
    if (!to && !base.sent.count(path))
        return;
    run("DELETE FROM sent WHERE path = ?1", {path});
    base.sent.erase(path);
    if (!to)
        return;
    run("INSERT INTO sent VALUES (?1, ?2, ?3, ?4)",
        {path, qlonglong(to->first.first), to->first.second, to->second});
    base.sent[path] = *to;
}

void State::setJournal(const std::map<Key, Journaled>& journal) {
    if (journal.empty() && base.journal.empty())
        return;
    run("DELETE FROM journal", {});
    const auto value = [](const std::optional<QString>& t) {
        return t ? QVariant(*t) : QVariant();
    };
    for (const auto& [k, j] : journal)
        run("INSERT INTO journal VALUES (?1, ?2, ?3, ?4)",
            {qlonglong(k.first), k.second, value(j.before), value(j.after)});
    base.journal = journal;
}

} // namespace lembrix::sync
