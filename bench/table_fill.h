#pragma once
// Builds big appointment tables quickly for the benchmarks: one transaction,
// no sync, the same texts the program stores.
#include "store/compromisso_table.h"

#include <QDate>
#include <QFile>
#include <sqlite3.h>

namespace lembrix::bench {

inline QString dayText(const QDate& d) {
    return QStringLiteral("%1/%2/%3").arg(d.day()).arg(d.month()).arg(d.year());
}

inline sqlite3* openRaw(const QString& path) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    return db;
}

// Creates DIR/lembrix.db with n appointments, perDay a day from firstDay on,
// at 08:30, 09:30 and so on.
inline void fillTable(const QString& dir, qint64 n, const QDate& firstDay, int perDay) {
    store::createCompromissoTable(dir);
    sqlite3* db = openRaw(dir + "/lembrix.db");
    sqlite3_exec(db, "PRAGMA synchronous = OFF; BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO Compromisso VALUES (?1, ?2, ?3, ?4)", -1, &st, nullptr);
    for (qint64 i = 0; i < n; ++i) {
        const QDate day = firstDay.addDays(i / perDay);
        const QByteArray data = dayText(day).toUtf8();
        const QByteArray hora =
            QStringLiteral("%1:30").arg(8 + i % perDay, 2, 10, QChar('0')).toUtf8();
        const QByteArray desc = QStringLiteral("Compromisso número %1").arg(i).toUtf8();
        sqlite3_bind_text(st, 1, data.constData(), int(data.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, hora.constData(), int(hora.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, desc.constData(), int(desc.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(st, 4, day.toJulianDay());
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

} // namespace lembrix::bench
