#pragma once
// The table file taken from under the running program (removed, moved, or
// replaced by another file): the appointments the program holds are written
// back, so that nothing saved since is lost when the program ends.
#include "platform/db/cursor.h"

#include <QDateTime>
#include <QString>

namespace lembrix::store {

// When the path of the open table no longer names its file: puts the open
// table back at its path, or, when another Lembrix table stands there now,
// keeps the open one beside it as lembrix-<moment>.db and goes on with the
// one at the path; a file there that is no table is moved aside the same way
// and the open table goes back. Both cursors let go of the old file and open
// the one at the path; a pending record stays pending. Returns what the person
// is told, or an empty text when the file was where it belongs.
// EngineError when the table cannot be written back (the disk is full).
QString keepTableAtPath(db::Cursor& table, db::Cursor& tableAlarm, const QDateTime& now);

} // namespace lembrix::store
