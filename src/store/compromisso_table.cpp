/*
 * Keeps two descriptions of one table, the field definition and the SQL that creates it, so a
 * column change has to be made in both. The by-day definition is a copy of the plain one with
 * another range field. Creation takes its path from the definition, claims the file, then runs the
 * schema on it.
 */
#include "store/compromisso_table.h"
#include "platform/db/connection.h"
#include "platform/db/database.h"
#include "platform/errors.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h> // open flags
#include <unistd.h>

namespace lembrix::store {

const db::TableDef& compromissoTable() {
    // {3, 1} are positions in the field list: DataKey, then Hora, as in the schema's PRIMARY KEY.
    // Reordering the fields means renumbering them.
    static const db::TableDef def{
        QStringLiteral("lembrix.db"),
        QStringLiteral("Compromisso"),
        {
            {field::Data, db::FieldKind::Text, 10, false},
            {field::Hora, db::FieldKind::Text, 8, true},
            {field::Descricao, db::FieldKind::Text, 100, false},
            {field::DataKey, db::FieldKind::Date, 0, true},
        },
        {3, 1},
        0,
    };
    return def;
}

const db::TableDef& compromissoTableByDay() {
    // Works on a copy, so the shared definition keeps its own range field; here rangeField becomes
    // 3.
    static const db::TableDef def = [] {
        db::TableDef byDay = compromissoTable();
        byDay.rangeField = byDay.indexOf(field::DataKey);
        return byDay;
    }();
    return def;
}

// WAL is set before BEGIN because SQLite cannot switch to it inside a transaction.
const char* const compromissoSchemaSql = R"sql(
PRAGMA journal_mode = WAL;
BEGIN;
CREATE TABLE Compromisso (
    Data TEXT,
    Hora TEXT NOT NULL,
    Descricao TEXT,
    DataKey INTEGER NOT NULL,
    PRIMARY KEY (DataKey, Hora)
) WITHOUT ROWID;
CREATE INDEX CompromissoData ON Compromisso (Data);
COMMIT;
)sql";

void createCompromissoTable(const QString& dir) {
    const QString path = db::tableFilePath(compromissoTable(), dir);
    const QString parent = QFileInfo(path).absolutePath();
    if (!QFileInfo(parent).isDir())
        throw EngineError(QStringLiteral("Cannot create table %1: the directory %2 does not exist")
                              .arg(path, parent));
    // O_EXCL: an existing file, or one that appears meanwhile, is never touched.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0 && errno == EEXIST)
        throw EngineError(
            QStringLiteral("Cannot create table %1: the file already exists").arg(path));
    if (fd < 0)
        throw EngineError(QStringLiteral("Cannot create table %1: %2")
                              .arg(path, QString::fromLocal8Bit(strerror(errno))));
    ::close(fd);

    try {
        // SQLite takes the zero-length file as an empty database, so no create flag is needed. The
        // temporary connection is destroyed before the handler removes the file.
        db::Database(QFile::encodeName(path), SQLITE_OPEN_READWRITE).exec(compromissoSchemaSql);
    } catch (const EngineError& e) {
        QFile::remove(path); // ours, created above, and never a valid table
        throw EngineError(QStringLiteral("Cannot create table %1: %2").arg(path, e.message()));
    }
}

bool dayFilterAccepts(const db::Record& record, const QString& selecionado) {
    // Without the blank test, an empty selection would match rows with a blank Data. "5/3/2024"
    // and "05/03/2024" do not match.
    const QString data = record.text(field::Data);
    return !data.isEmpty() && data == selecionado;
}

} // namespace lembrix::store
