#include "platform/db/connection.h"
#include "platform/db/statement.h"
#include "platform/errors.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QtEndian>
#include <cerrno>
#include <map>
#include <optional>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace lembrix::db {

namespace {

constexpr int busyTimeoutMs = 2000;
constexpr char sqliteMagic[] = "SQLite format 3"; // 16 bytes with the NUL
constexpr int headerSize = 100;
constexpr int kTruncationLooks = 10;
constexpr useconds_t kTruncationLookUs = 20'000;
// What SQLite needs beside a table to open it fully: the shared memory of its
// log (32 KiB), and room for the log to take a save.
constexpr quint64 kRoomToOpen = 128 << 10;

// What the plain file says of itself, its log looked at first.
struct FileShape {
    bool logged = false; // a write-ahead log or a journal beside it
    QByteArray header;
    qint64 size = 0;

    bool operator==(const FileShape&) const = default;

    // Shorter than its header says. With a log beside it, that is a save or a
    // checkpoint cut short, which the log completes.
    bool truncated() const {
        if (header.size() < headerSize)
            return true;
        const auto* h = reinterpret_cast<const uchar*>(header.constData());
        const quint32 rawPageSize = qFromBigEndian<quint16>(h + 16);
        const qint64 pageSize = rawPageSize == 1 ? 65536 : rawPageSize;
        const quint32 pages = qFromBigEndian<quint32>(h + 28);
        // The page count is trusted when its change counter is current.
        const bool countValid = qFromBigEndian<quint32>(h + 24) == qFromBigEndian<quint32>(h + 92);
        return size < pageSize ||
               (!logged && countValid && pages > 0 && qint64(pages) * pageSize > size);
    }
};

FileShape shapeOf(QFile& f) {
    const QString path = f.fileName();
    FileShape shape;
    shape.logged = QFileInfo(path + "-wal").size() > 0 || QFileInfo(path + "-journal").size() > 0;
    f.seek(0);
    shape.header = f.read(headerSize);
    shape.size = f.size();
    return shape;
}

using Cause = EngineError::Cause;

[[noreturn]] void refuse(const QString& path, const QString& why, Cause cause) {
    throw EngineError(QStringLiteral("Cannot open table %1: %2").arg(path, why), cause);
}

// The file opened for reading only, and taken as it stands: for a table in a
// directory where the shared-memory file beside it cannot be made, or on a
// disk with no room for it.
QByteArray readOnlyUri(const QString& path) {
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toEncoded() +
           "?mode=ro&immutable=1";
}

// Whether files can be made beside the table: the ones SQLite keeps next to it.
bool writableDirectory(const QString& path) {
    return ::access(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), W_OK) == 0;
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

// Of those, the connections that may write: where one could be opened, a
// connection opened for reading only for want of room can be opened fully too.
std::map<FileId, int>& writableFiles() {
    static std::map<FileId, int> files;
    return files;
}

void release(std::map<FileId, int>& files, const FileId& file) {
    const auto it = files.find(file);
    if (it != files.end() && --it->second == 0)
        files.erase(it);
}

} // namespace

Connection::Connection(const TableDef& def, const QString& path, Access access)
    : def_(def), path_(path) {
    // A file already open here passed these checks when it was first opened.
    const std::optional<FileId> before = fileId(path_);
    if (!before || !openFiles().count(*before))
        checkFile();
    try {
        openAs(QFile::encodeName(path), SQLITE_OPEN_READWRITE);
    } catch (const EngineError& e) {
        // A table in a directory that may not be written, or on a disk with no
        // room: SQLite cannot make the shared-memory file it reads a logged
        // table through. With no log left to complete it, the file is whole
        // and can be read as it stands. (While another program has the table
        // open, that file is there already and the open above succeeds.)
        const bool readable = e.cause() == Cause::ReadOnly || e.cause() == Cause::Full;
        if (!readable || access == Access::Full || QFileInfo(path_ + "-wal").size() > 0)
            throw;
        openAs(readOnlyUri(path_), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
        withoutRoom_ = e.cause() == Cause::Full;
    }
    // SQLite has the file open now; its identity is what it holds.
    file_ = fileId(path_);
    writable_ = !db_->readOnly();
    if (file_) {
        ++openFiles()[*file_];
        if (writable_)
            ++writableFiles()[*file_];
    }
}

void Connection::openAs(const QByteArray& name, int flags) {
    db_.emplace(name, flags, busyTimeoutMs, [this](const Database& db, int rc) { fail(db, rc); });
    try {
        checkSchema();
        // A connection setting, not a change to the file: every commit is on disk
        // before post returns.
        Statement(*db_, "PRAGMA synchronous = FULL").step();
    } catch (...) {
        db_.reset();
        throw;
    }
}

bool Connection::readOnly() const {
    return db_->readOnly();
}

bool Connection::roomToOpenFully() const {
    if (file_ && writableFiles().count(*file_))
        return true;
    struct statvfs disk {};
    const QByteArray dir = QFile::encodeName(QFileInfo(path_).absolutePath());
    return ::statvfs(dir.constData(), &disk) == 0 &&
           quint64(disk.f_bavail) * disk.f_frsize >= kRoomToOpen;
}

bool Connection::atPath() const {
    return file_ && fileId(path_) == file_;
}

void Connection::copyTo(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    if (QFileInfo::exists(path))
        throw EngineError(
            QStringLiteral("Cannot copy table %1 to %2: the file exists").arg(path_, path));
    sqlite3* copy = nullptr;
    int rc = sqlite3_open_v2(name.constData(), &copy, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                             nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_backup* backup = sqlite3_backup_init(copy, "main", db_->handle(), "main");
        rc = backup ? sqlite3_backup_step(backup, -1) : sqlite3_errcode(copy);
        if (backup)
            sqlite3_backup_finish(backup);
        if (rc == SQLITE_DONE)
            rc = sqlite3_exec(copy, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
    }
    const int systemError = copy ? sqlite3_system_errno(copy) : 0;
    sqlite3_close(copy);
    if (rc == SQLITE_OK)
        return;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(path + suffix); // ours, made above, and never a whole table
    if (rc == SQLITE_FULL || systemError == ENOSPC)
        throw EngineError(
            QStringLiteral("Cannot copy table %1 to %2: the disk is full").arg(path_, path),
            Cause::Full);
    throw EngineError(QStringLiteral("Cannot copy table %1 to %2: %3")
                          .arg(path_, path, QString::fromUtf8(sqlite3_errstr(rc))));
}

Connection::~Connection() {
    db_.reset();
    if (file_) {
        release(openFiles(), *file_);
        if (writable_)
            release(writableFiles(), *file_);
    }
}

qint64 Connection::dataVersion() {
    Statement version(*db_, "PRAGMA data_version");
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
        refuse(path_, QStringLiteral("the directory %1 does not exist").arg(dir.filePath()),
               Cause::Missing);
    if (!dir.isDir())
        refuse(path_, QStringLiteral("%1 is not a directory").arg(dir.filePath()), Cause::Missing);
    if (!file.exists())
        refuse(path_, QStringLiteral("the file does not exist"), Cause::Missing);
    if (file.isDir())
        refuse(path_, QStringLiteral("it is a directory, not a table file"), Cause::NotATable);
    QFile f(path_);
    if (!f.open(QIODevice::ReadOnly))
        refuse(path_, QStringLiteral("the file cannot be read (%1)").arg(f.errorString()),
               Cause::Unreadable);
    // Another process's checkpoint writes the new page count before the
    // pages, and removes its log only after them: a file that looks cut short
    // is looked at again, and refused only when it stays the same.
    std::optional<FileShape> before;
    bool truncated = false;
    for (int look = 0; look < kTruncationLooks; ++look) {
        const FileShape shape = shapeOf(f);
        if (shape.header.isEmpty())
            refuse(path_, QStringLiteral("the file is empty"), Cause::NotATable);
        if (!shape.header.startsWith(QByteArray(sqliteMagic, sizeof sqliteMagic)))
            refuse(path_, QStringLiteral("the file is not a database"), Cause::NotATable);
        truncated = shape.truncated();
        if (!truncated || (before && *before == shape))
            break;
        before = shape;
        ::usleep(kTruncationLookUs);
    }
    if (truncated)
        refuse(path_, QStringLiteral("the file is truncated"), Cause::Damaged);
}

void Connection::checkSchema() {
    const Values table{def_.sqlName.toUtf8()};
    Statement columns(*db_, "SELECT name FROM pragma_table_info(?1) ORDER BY cid");
    columns.bind(table);
    size_t n = 0;
    bool same = true;
    while (columns.step()) {
        same = same && n < def_.fields.size() &&
               columns.text(0).compare(def_.fields[n].name, Qt::CaseInsensitive) == 0;
        ++n;
    }
    if (n == 0)
        refuse(path_, QStringLiteral("the file does not hold the table %1").arg(def_.sqlName),
               Cause::NotATable);
    if (!same || n != def_.fields.size())
        refuse(path_, QStringLiteral("the table %1 has other columns").arg(def_.sqlName),
               Cause::NotATable);

    Statement indexes(*db_, "SELECT name FROM pragma_index_list(?1) WHERE \"unique\"");
    Statement indexColumns(*db_, "SELECT name FROM pragma_index_info(?1) ORDER BY seqno");
    indexes.bind(table);
    while (indexes.step()) {
        indexColumns.bind({indexes.text(0).toUtf8()});
        std::vector<int> key;
        while (indexColumns.step())
            key.push_back(def_.indexOf(indexColumns.text(0)));
        if (key == def_.keyFields)
            return;
    }
    refuse(path_, QStringLiteral("the table %1 lacks its unique key").arg(def_.sqlName),
           Cause::NotATable);
}

void Connection::fail(const Database& db, int rc) const {
    const QString detail = db.message(rc);
    const int systemError = db.systemError();
    switch (rc & 0xff) {
    case SQLITE_CONSTRAINT:
        if (rc == SQLITE_CONSTRAINT_PRIMARYKEY || rc == SQLITE_CONSTRAINT_UNIQUE)
            throw EngineError(QStringLiteral("Key violation: %1 already holds a record with "
                                             "this key")
                                  .arg(path_),
                              Cause::KeyViolation);
        break;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        throw EngineError(QStringLiteral("Table %1 is locked by another program").arg(path_),
                          Cause::Locked);
    case SQLITE_NOTADB:
        refuse(path_, QStringLiteral("the file is not a database"), Cause::NotATable);
    case SQLITE_CORRUPT:
        throw EngineError(QStringLiteral("Table %1 is damaged (%2)").arg(path_, detail),
                          Cause::Damaged);
    case SQLITE_FULL:
        throw EngineError(QStringLiteral("Table %1: the disk is full").arg(path_), Cause::Full);
    case SQLITE_READONLY:
        throw EngineError(
            QStringLiteral("Table %1 may be read but not written (%2)").arg(path_, detail),
            Cause::ReadOnly);
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
        // A write that found no room, or a file system that takes no writes.
        if (systemError == ENOSPC || systemError == EDQUOT)
            throw EngineError(QStringLiteral("Table %1: the disk is full").arg(path_), Cause::Full);
        if (systemError == EROFS || systemError == EACCES || systemError == EPERM ||
            ((rc & 0xff) == SQLITE_CANTOPEN && !writableDirectory(path_)))
            throw EngineError(
                QStringLiteral("Table %1 may be read but not written (%2)").arg(path_, detail),
                Cause::ReadOnly);
        break;
    default:
        break;
    }
    throw EngineError(QStringLiteral("Table %1: %2").arg(path_, detail));
}

} // namespace lembrix::db
