/*
 * Collects the rows of SQLite's integrity check on a table file that stays open only for this
 * call.
 */
#include "platform/db/table_check.h"
#include "platform/db/connection.h"
#include "platform/db/statement.h"

namespace lembrix::db {

QStringList checkTableFile(const TableDef& def, const QString& dir) {
    Connection conn(def, tableFilePath(def, dir));
    // Declared after conn, so it is finalized before the connection closes.
    Statement check(conn.database(), "PRAGMA integrity_check");
    QStringList problems;
    while (check.step())
        problems << check.text(0);
    if (problems == QStringList{QStringLiteral("ok")})
        problems.clear();
    return problems;
}

} // namespace lembrix::db
