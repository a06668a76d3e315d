/*
 * Opens one SQLite connection, runs scripts on it and turns a failed open or script into an
 * exception through fail(). Transaction is built on exec(): it begins in its constructor, and its
 * destructor rolls back while open_ is still set. It keeps a reference, so the Database must
 * outlive it.
 */
#include "platform/db/database.h"
#include "platform/errors.h"

#include <sqlite3.h>

namespace lembrix::db {

Database::Database(const QByteArray& name, int flags, int busyTimeoutMs, Failure failure)
    : failure_(std::move(failure)) {
    const int rc = sqlite3_open_v2(name.constData(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite hands back a connection that holds its message; it goes with it.
        try {
            fail(rc);
        } catch (...) {
            // A constructor that throws never reaches the destructor, so the connection is closed
            // here, once fail() has read its message.
            sqlite3_close(db_);
            throw;
        }
    }
    sqlite3_extended_result_codes(db_, 1);
    if (busyTimeoutMs > 0)
        sqlite3_busy_timeout(db_, busyTimeoutMs);
}

Database::~Database() {
    sqlite3_close(db_);
}

void Database::exec(const QByteArray& script) {
    const int rc = sqlite3_exec(db_, script.constData(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        fail(rc);
}

qint64 Database::changes() const {
    return sqlite3_changes(db_);
}

bool Database::readOnly() const {
    return sqlite3_db_readonly(db_, "main") == 1;
}

bool Database::inTransaction() const {
    return sqlite3_get_autocommit(db_) == 0;
}

QString Database::message(int rc) const {
    // db_ is null when SQLite could not even allocate the connection, so only the code's general
    // text is left.
    return QString::fromUtf8(db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc));
}

int Database::systemError() const {
    return db_ ? sqlite3_system_errno(db_) : 0;
}

void Database::fail(int rc) const {
    if (failure_)
        failure_(*this, rc);
    throw EngineError(message(rc));
}

Transaction::Transaction(Database& db) : db_(db) {
    db_.exec("BEGIN IMMEDIATE");
}

Transaction::~Transaction() {
    if (!open_)
        return;
    try {
        db_.exec("ROLLBACK");
    } catch (const Error&) {
        // SQLite has already rolled back whatever it could not keep.
    }
}

void Transaction::commit() {
    db_.exec("COMMIT");
    // Reached only when COMMIT succeeded; if exec() throws, open_ stays true and the destructor
    // rolls back.
    open_ = false;
}

} // namespace lembrix::db
