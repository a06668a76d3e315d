#pragma once
// The appointment table `Compromisso` in the file lembrix.db.
#include "platform/db/cursor.h"
#include "platform/db/table_def.h"

#include <QString>

namespace lembrix::store {

namespace field {
inline const QString Data = QStringLiteral("Data");
inline const QString Hora = QStringLiteral("Hora");
inline const QString Descricao = QStringLiteral("Descricao");
inline const QString DataKey = QStringLiteral("DataKey");
} // namespace field

// Fields Data, Hora, Descricao (text) and DataKey (date); unique key DataKey, Hora;
// the day filter reads by Data.
const db::TableDef& compromissoTable();
// The same table read one calendar day at a time: ranged on DataKey, which
// leads the unique key, so no index beyond the key serves it.
const db::TableDef& compromissoTableByDay();

// The schema of a new table file. DataKey holds the Julian day number; Hora and
// Data compare byte for byte (BINARY), so a time that begins a longer one sorts first.
extern const char* const compromissoSchemaSql;

// Creates DIR/lembrix.db holding the empty table, in WAL journal mode. EngineError
// when the directory is missing, the file already exists or it cannot be written;
// an existing file is left untouched.
void createCompromissoTable(const QString& dir);

// The day filter: a record passes when its Data text has exactly the characters
// of the selected-day text (same length, same bytes, case counted). A blank Data
// never passes.
bool dayFilterAccepts(const db::Record& record, const QString& selecionado);

} // namespace lembrix::store
