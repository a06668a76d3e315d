#pragma once
// The owner of one open SQLite database: the one place that opens, runs and
// closes it. Every failure is an exception carrying SQLite's own message.
#include "platform/errors.h"

#include <QByteArray>
#include <QString>
#include <functional>

struct sqlite3;

namespace lembrix::db {

class Database {
public:
    // Raises the exception for a failed call; the result code is SQLite's
    // (extended). When it returns, the failure is an EngineError with SQLite's message.
    using Failure = std::function<void(const Database&, int rc)>;

    // Opens `name` (a path or, with SQLITE_OPEN_URI, a file: URI) with SQLite's
    // open flags. A busy timeout of 0 fails at once on a lock.
    Database(const QByteArray& name, int flags, int busyTimeoutMs = 0, Failure failure = {});
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Runs a script of statements that take no values.
    void exec(const QByteArray& script);
    // Rows the last finished INSERT, UPDATE or DELETE changed.
    qint64 changes() const;
    // The file takes no writes through this connection.
    bool readOnly() const;
    // A transaction is open (BEGIN without its COMMIT or ROLLBACK yet).
    bool inTransaction() const;
    // SQLite's message for a failure with result `rc`: the connection's own
    // words for its last error, else the code's. And the system's errno behind it.
    QString message(int rc) const;
    int systemError() const;
    [[noreturn]] void fail(int rc) const;

    sqlite3* handle() const { return db_; }

private:
    sqlite3* db_ = nullptr;
    Failure failure_;
};

// A write transaction: BEGIN IMMEDIATE at once, rolled back unless committed.
class Transaction {
public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // EngineError when the file refuses it; the transaction is then rolled back
    // when it ends.
    void commit();

private:
    Database& db_;
    bool open_ = true;
};

} // namespace lembrix::db
