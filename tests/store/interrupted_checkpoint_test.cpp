// A process killed in the middle of a checkpoint leaves the table file shorter
// than its header says, with the write-ahead log holding the rest. The table
// must open and keep every save.
#include "platform/db/cursor.h"
#include "platform/sys/formats.h"
#include "store/compromisso_table.h"
#include "support/records.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace lembrix {
namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

TEST(InterruptedCheckpoint, TableShorterThanItsHeaderWithTheLogBesideItOpensWhole) {
    QTemporaryDir dir;
    store::createCompromissoTable(dir.path());
    const QString path = dir.filePath("lembrix.db");
    const QByteArray before = readAll(path);

    // Saves that live only in the log: no checkpoint, not even on close.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_exec(db, "PRAGMA wal_autocheckpoint = 0", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (int i = 0; i < 2000; ++i) {
        const QByteArray sql = QString("INSERT INTO Compromisso VALUES ('1/1/2030', '%1', "
                                       "'Compromisso %2 com uma descrição longa o bastante', %3)")
                                   .arg(QString("%1:%2")
                                            .arg(i / 60 % 24, 2, 10, QChar('0'))
                                            .arg(i % 60, 2, 10, QChar('0')))
                                   .arg(i)
                                   .arg(2462503 + i / 1440)
                                   .toUtf8();
        ASSERT_EQ(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    const QByteArray log = readAll(path + "-wal");
    // The checkpoint that got as far as the header page before the kill.
    sqlite3_exec(db, "PRAGMA wal_checkpoint(PASSIVE)", nullptr, nullptr, nullptr);
    const QByteArray checkpointed = readAll(path);
    sqlite3_close(db);
    ASSERT_GT(checkpointed.size(), before.size());
    ASSERT_FALSE(log.isEmpty());

    QByteArray interrupted = before;
    interrupted.replace(0, 4096, checkpointed.left(4096));
    writeAll(path, interrupted);
    writeAll(path + "-wal", log);
    QFile::remove(path + "-shm");

    const auto formats = platform::FormatSettings::brazilianPortuguese();
    db::Cursor cursor(store::compromissoTable(), formats);
    cursor.setDirectory(dir.path());
    ASSERT_NO_THROW(cursor.open());
    EXPECT_EQ(test::listRecords(cursor).size(), 2000);
}

} // namespace
} // namespace lembrix
