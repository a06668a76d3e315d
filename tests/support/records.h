#pragma once
// Appointments written and read straight through a cursor, as Save and the
// table's other users do: for the tests and the helper programs they start.
// Header-only, so that a helper program needs nothing but the store.
#include "platform/db/cursor.h"
#include "store/compromisso_table.h"

#include <QStringList>

namespace lembrix::test {

// Inserts and posts one appointment; DataKey is a copy of Data unless given.
inline void addRecord(db::Cursor& cursor, const QString& data, const QString& hora,
                      const QString& descricao, const QString& dataKey = {}) {
    cursor.insert();
    cursor.setFieldText(store::field::Data, data);
    cursor.setFieldText(store::field::Hora, hora);
    cursor.setFieldText(store::field::Descricao, descricao);
    cursor.setFieldText(store::field::DataKey, dataKey.isEmpty() ? data : dataKey);
    cursor.post();
}

// Every record the cursor sees, from its first one on, each as the texts of
// the given fields joined by blanks.
inline QStringList listRecords(db::Cursor& cursor,
                               const QStringList& fields = {store::field::Data, store::field::Hora,
                                                            store::field::Descricao}) {
    cursor.refilter();
    QStringList all;
    for (bool more = cursor.hasRecord(); more; more = cursor.next()) {
        QStringList texts;
        for (const QString& f : fields)
            texts << cursor.fieldText(f);
        all << texts.join(' ');
    }
    return all;
}

} // namespace lembrix::test
