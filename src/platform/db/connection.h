#pragma once
// One SQLite connection to a table file that has been checked to hold our table.
#include "platform/db/database.h"
#include "platform/db/table_def.h"

#include <QString>
#include <optional>
#include <utility>

namespace lembrix::db {

class Connection {
public:
    enum class Access {
        AsAllowed, // for reading only where writing is refused
        Full,      // for reading and writing, or not at all
    };
    // Opens an existing file for reading and writing (for reading only when that
    // is all it allows, or when the disk has no room for the files SQLite makes
    // beside a table in use) and checks, before anything else, that it holds
    // exactly the table `def` describes. Nothing is written to the file here.
    // EngineError, naming the file, for any failure.
    Connection(const TableDef& def, const QString& path, Access access = Access::AsAllowed);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // The open database, for statements on the table. Its failures are this
    // connection's EngineErrors, naming the file.
    Database& database() { return *db_; }
    // SQLite's data_version: it changes when another connection, of this
    // process or another, commits to the file.
    qint64 dataVersion();
    const QString& path() const { return path_; }
    // The file takes no writes: its mode, its directory or its file system.
    bool readOnly() const;
    // Open for reading only because the disk had no room to open it fully.
    // Whoever writes opens a new Connection with Access::Full first, whose
    // failure says the disk is full; for reading, that is worth trying once
    // roomToOpenFully(): the disk has room again, or another connection of
    // this process has the file open fully already.
    bool withoutRoom() const { return withoutRoom_; }
    bool roomToOpenFully() const;
    // Whether the path still names the file this connection has open: false
    // once it was removed, renamed or replaced by another file.
    bool atPath() const;
    // Writes the whole table, as this connection sees it, into a new file
    // (SQLite's backup), left in write-ahead-log mode. EngineError when the
    // file exists already or cannot be written; nothing is left behind then.
    void copyTo(const QString& path);

private:
    void openAs(const QByteArray& name, int flags);
    // Raises the EngineError for an SQLite result code of `db`, naming the file.
    [[noreturn]] void fail(const Database& db, int rc) const;
    void checkFile() const;
    void checkSchema();

    const TableDef& def_;
    QString path_;
    std::optional<Database> db_;
    std::optional<std::pair<quint64, quint64>> file_; // device and inode, once open
    bool withoutRoom_ = false;
    bool writable_ = false;
};

} // namespace lembrix::db
