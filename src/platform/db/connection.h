#pragma once
// One SQLite connection to a table file that has been checked to hold our table.
#include "platform/db/table_def.h"

#include <QString>
#include <optional>
#include <utility>

struct sqlite3;

namespace lembrix::db {

class Connection {
public:
    // Opens an existing file for reading and writing (for reading only when that
    // is all it allows) and checks, before anything else, that it holds exactly
    // the table `def` describes. Nothing is written to the file here.
    // EngineError, naming the file, for any failure.
    Connection(const TableDef& def, const QString& path);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    sqlite3* handle() const { return db_; }
    // SQLite's data_version: it changes when another connection, of this
    // process or another, commits to the file.
    qint64 dataVersion();
    const QString& path() const { return path_; }
    // The file takes no writes: its mode, its directory or its file system.
    bool readOnly() const;
    // Whether the path still names the file this connection has open: false
    // once it was removed, renamed or replaced by another file.
    bool atPath() const;
    // Writes the whole table, as this connection sees it, into a new file
    // (SQLite's backup), left in write-ahead-log mode. EngineError when the
    // file exists already or cannot be written; nothing is left behind then.
    void copyTo(const QString& path);
    // Raises the EngineError for an SQLite result code, naming the file.
    [[noreturn]] void fail(int rc) const;

private:
    void openAs(const QByteArray& name, int flags);
    void checkFile() const;
    void checkSchema();

    const TableDef& def_;
    QString path_;
    sqlite3* db_ = nullptr;
    std::optional<std::pair<quint64, quint64>> file_; // device and inode, once open
};

} // namespace lembrix::db
