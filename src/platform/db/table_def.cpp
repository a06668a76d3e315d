/*
 * Finds fields by name and turns a table's file name into a clean absolute path.
 */
#include "platform/db/table_def.h"

#include <QDir>

namespace lembrix::db {

int TableDef::indexOf(const QString& field) const {
    for (int i = 0; i < int(fields.size()); ++i)
        if (fields[i].name.compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString tableFilePath(const TableDef& def, const QString& dir) {
    // With /data as the current directory, "db" gives /data/db and "/srv" stays /srv.
    const QDir base = dir.isEmpty() ? QDir::current() : QDir(QDir::current().absoluteFilePath(dir));
    return QDir::cleanPath(base.absoluteFilePath(def.fileName));
}

} // namespace lembrix::db
