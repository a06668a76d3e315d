#pragma once
// One prepared SQLite statement; values are always bound, never spliced into SQL.
#include "platform/db/value.h"

#include <QByteArray>

struct sqlite3_stmt;

namespace lembrix::db {

class Database;

class Statement {
public:
    // EngineError with SQLite's message when the SQL cannot be prepared.
    Statement(Database& db, const QByteArray& sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Resets the statement and binds values to parameters 1..n.
    Statement& bind(const Values& values);
    // True while there is a row; the statement is reset when it ends. EngineError on
    // failure.
    bool step();
    // The row's first columns, one per field, as the fields' kinds store them.
    Values row(const std::vector<FieldDef>& fields) const;
    QString text(int column) const;
    QByteArray bytes(int column) const; // a text's or a BLOB's bytes
    qint64 integer(int column) const;
    bool isNull(int column) const;
    void reset();

    // Resets the statement when a scan ends, however it ends, so that no read
    // transaction outlives it.
    class Scan {
    public:
        explicit Scan(Statement& st) : st_(st) {}
        ~Scan() { st_.reset(); }
        Scan(const Scan&) = delete;
        Scan& operator=(const Scan&) = delete;

    private:
        Statement& st_;
    };

private:
    Database& db_;
    sqlite3_stmt* stmt_ = nullptr;
};

} // namespace lembrix::db
