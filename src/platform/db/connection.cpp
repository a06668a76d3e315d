#include "platform/db/connection.h"
#include "platform/db/statement.h"
#include "platform/errors.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <map>
#include <optional>
#include <sqlite3.h>
#include <sys/stat.h>

namespace lembrix::db {

namespace {

constexpr int busyTimeoutMs = 2000;
constexpr char sqliteMagic[] = "SQLite format 3"; // 16 bytes with the NUL
constexpr int headerSize = 100;

[[noreturn]] void refuse(const QString& path, const QString& why) {
    throw EngineError(QStringLiteral("Cannot open table %1: %2").arg(path, why));
}

// A file by identity, whatever path names it: its device and inode.
using FileId = std::pair<quint64, quint64>;

std::optional<FileId> fileId(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return FileId{st.st_dev, st.st_ino};
}

// The files this process has open through SQLite, with their connection counts.
// A POSIX lock belongs to the process and the file, and closing any descriptor
// of the file drops them all, SQLite's too: the table file is read outside
// SQLite only while no connection of this process has it open.
std::map<FileId, int>& openFiles() {
    static std::map<FileId, int> files;
    return files;
}

} // namespace

Connection::Connection(const TableDef& def, const QString& path) : def_(def), path_(path) {
    // A file already open here passed these checks when it was first opened.
    const std::optional<FileId> before = fileId(path_);
    if (!before || !openFiles().count(*before))
        checkFile();
    const int rc =
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db_, SQLITE_OPEN_READWRITE, nullptr);
    if (rc != SQLITE_OK) {
        try {
            fail(rc);
        } catch (...) {
            sqlite3_close(db_);
            db_ = nullptr;
            throw;
        }
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, busyTimeoutMs);
    try {
        checkSchema();
        // A connection setting, not a change to the file: every commit is on disk
        // before post returns.
        Statement(*this, "PRAGMA synchronous = FULL").step();
    } catch (...) {
        sqlite3_close(db_);
        db_ = nullptr;
        throw;
    }
    // SQLite has the file open now; its identity is what it holds.
    file_ = fileId(path_);
    if (file_)
        ++openFiles()[*file_];
}

Connection::~Connection() {
    sqlite3_close(db_);
    if (file_) {
        auto& files = openFiles();
        const auto it = files.find(*file_);
        if (it != files.end() && --it->second == 0)
            files.erase(it);
    }
}

qint64 Connection::dataVersion() {
    Statement version(*this, "PRAGMA data_version");
    version.step();
    const qint64 value = version.integer(0);
    version.reset();
    return value;
}

// Plain file checks first, so that SQLite never sees a file that is plainly not ours.
// They read the file itself: only while no connection of this process has it open.
void Connection::checkFile() const {
    const QFileInfo file(path_);
    const QFileInfo dir(file.absolutePath());
    if (!dir.exists())
        refuse(path_, QStringLiteral("the directory %1 does not exist").arg(dir.filePath()));
    if (!dir.isDir())
        refuse(path_, QStringLiteral("%1 is not a directory").arg(dir.filePath()));
    if (!file.exists())
        refuse(path_, QStringLiteral("the file does not exist"));
    if (file.isDir())
        refuse(path_, QStringLiteral("it is a directory, not a table file"));
    QFile f(path_);
    if (!f.open(QIODevice::ReadOnly))
        refuse(path_, QStringLiteral("the file cannot be read (%1)").arg(f.errorString()));
    const qint64 size = f.size();
    if (size == 0)
        refuse(path_, QStringLiteral("the file is empty"));
    const QByteArray header = f.read(headerSize);
    if (!header.startsWith(QByteArray(sqliteMagic, sizeof sqliteMagic)))
        refuse(path_, QStringLiteral("the file is not a database"));
    if (header.size() < headerSize)
        refuse(path_, QStringLiteral("the file is truncated"));
    // The page count in the header is trusted when its change counter is current.
    const auto* h = reinterpret_cast<const uchar*>(header.constData());
    const quint32 rawPageSize = qFromBigEndian<quint16>(h + 16);
    const qint64 pageSize = rawPageSize == 1 ? 65536 : rawPageSize;
    const quint32 pages = qFromBigEndian<quint32>(h + 28);
    const bool countValid = qFromBigEndian<quint32>(h + 24) == qFromBigEndian<quint32>(h + 92);
    // With a write-ahead log or a journal beside it, a file shorter than its
    // header says is a save or a checkpoint cut short, which the log completes.
    const bool recovering =
        QFileInfo(path_ + "-wal").size() > 0 || QFileInfo(path_ + "-journal").size() > 0;
    if (size < pageSize ||
        (!recovering && countValid && pages > 0 && qint64(pages) * pageSize > size))
        refuse(path_, QStringLiteral("the file is truncated"));
}

void Connection::checkSchema() {
    const Values table{def_.sqlName.toUtf8()};
    Statement columns(*this, "SELECT name FROM pragma_table_info(?1) ORDER BY cid");
    columns.bind(table);
    size_t n = 0;
    bool same = true;
    while (columns.step()) {
        same = same && n < def_.fields.size() &&
               columns.text(0).compare(def_.fields[n].name, Qt::CaseInsensitive) == 0;
        ++n;
    }
    if (n == 0)
        refuse(path_, QStringLiteral("the file does not hold the table %1").arg(def_.sqlName));
    if (!same || n != def_.fields.size())
        refuse(path_, QStringLiteral("the table %1 has other columns").arg(def_.sqlName));

    Statement indexes(*this, "SELECT name FROM pragma_index_list(?1) WHERE \"unique\"");
    Statement indexColumns(*this, "SELECT name FROM pragma_index_info(?1) ORDER BY seqno");
    indexes.bind(table);
    while (indexes.step()) {
        indexColumns.bind({indexes.text(0).toUtf8()});
        std::vector<int> key;
        while (indexColumns.step())
            key.push_back(def_.indexOf(indexColumns.text(0)));
        if (key == def_.keyFields)
            return;
    }
    refuse(path_, QStringLiteral("the table %1 lacks its unique key").arg(def_.sqlName));
}

void Connection::fail(int rc) const {
    const QString detail =
        db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QString::fromUtf8(sqlite3_errstr(rc));
    switch (rc & 0xff) {
    case SQLITE_CONSTRAINT:
        if (rc == SQLITE_CONSTRAINT_PRIMARYKEY || rc == SQLITE_CONSTRAINT_UNIQUE)
            throw EngineError(QStringLiteral("Key violation: %1 already holds a record with "
                                             "this key")
                                  .arg(path_));
        break;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        throw EngineError(QStringLiteral("Table %1 is locked by another program").arg(path_));
    case SQLITE_NOTADB:
        refuse(path_, QStringLiteral("the file is not a database"));
    case SQLITE_CORRUPT:
        throw EngineError(QStringLiteral("Table %1 is damaged (%2)").arg(path_, detail));
    default:
        break;
    }
    throw EngineError(QStringLiteral("Table %1: %2").arg(path_, detail));
}

} // namespace lembrix::db
