#pragma once
#include "platform/db/table_def.h"

#include <QStringList>

namespace lembrix::db {

// Opens the table file in `dir` as a cursor would (EngineError when it is not
// the table `def` describes) and runs SQLite's integrity check on it. Returns
// the problems found; an empty list means the file is sound.
QStringList checkTableFile(const TableDef& def, const QString& dir);

} // namespace lembrix::db
