/*
 * Supplies spoiled table files as data: each case pairs a function that prepares a directory with
 * the words expected in the refusal. The helpers write raw bytes or run SQL straight through
 * SQLite, so a case can produce files the store would not create itself. Cases that need real
 * content first build a sound table with fillTable, then write back only part of its bytes. A test
 * runs make on its directory before opening the table there, then looks for reason or said in the
 * message.
 */
#pragma once
// Table files that are not a sound appointment table, each with a word the
// refusal names. The store and the program at start-up both take every case.
#include "store/compromisso_table.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QString>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <sqlite3.h>
#include <vector>

namespace lembrix::test {

// Opening creates the file when it is missing, which the cases with a foreign schema rely on. A
// failed ASSERT leaves only this helper, and the calling test goes on.
inline void execSql(const QString& path, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    char* error = nullptr;
    // sqlite3_exec runs every statement in the string, so a case may pass several separated by
    // semicolons.
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

// Replaces the whole content. The QFile closes as it goes out of scope, so the bytes are written
// out when the helper returns.
inline void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A file that cannot be opened reads as empty, without a test failure.
inline QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A sound table with enough records to span many pages.
inline void fillTable(const QString& dir) {
    store::createCompromissoTable(dir);
    // Hora runs from 00001 to 00300, so the records share a day without clashing on the key. The
    // descriptions alone take 300 x 100 = 30,000 bytes.
    execSql(dir + "/lembrix.db",
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
            "INSERT INTO Compromisso SELECT '5/3/2024', printf('%05d', i), "
            "printf('%100d', i), 2460375 FROM n");
}

struct BadTable {
    const char* name;
    // Makes the case in an existing directory that holds no table file.
    std::function<void(const QString& dir)> make;
    const char* reason; // a word the refusal carries
    const char* said;   // what the person reads of it at start-up
    // GoogleTest finds this by argument lookup and shows the case by its name instead of dumping
    // the struct's bytes.
    friend void PrintTo(const BadTable& b, std::ostream* os) { *os << b.name; }
};

inline const std::vector<BadTable>& badTables() {
    // Built on the first call and kept for the rest of the run, so the returned reference stays
    // valid.
    static const std::vector<BadTable> cases = {
        {"missing_directory", [](const QString& dir) { QDir(dir).removeRecursively(); },
         "does not exist", "não existe"},
        {"missing_file", [](const QString&) {}, "does not exist", "não existe"},
        {"directory_named_like_the_file", [](const QString& dir) { QDir(dir).mkdir("lembrix.db"); },
         "directory", "não é uma tabela"},
        {"random_bytes",
         [](const QString& dir) {
             QByteArray bytes(8192, 0);
             // The fixed seed gives the same bytes on every run. The fill counts 32-bit numbers,
             // hence 8192 / 4 = 2048 of them.
             QRandomGenerator gen(42);
             gen.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
             writeFile(dir + "/lembrix.db", bytes);
         },
         "not a database", "não é uma tabela"},
        {"empty_file", [](const QString& dir) { writeFile(dir + "/lembrix.db", {}); }, "empty",
         "não é uma tabela"},
        {"truncated_file",
         [](const QString& dir) {
             fillTable(dir);
             const QByteArray whole = readFile(dir + "/lembrix.db");
             // Half of more than 8 x 4096 bytes still exceeds 16,384, so SQLite's 100-byte header
             // survives whole and only the pages after it are cut.
             ASSERT_GT(whole.size(), 8 * 4096);
             writeFile(dir + "/lembrix.db", whole.left(whole.size() / 2));
         },
         "truncated", "está danificada"},
        {"only_part_of_the_header",
         [](const QString& dir) {
             fillTable(dir);
             // 60 bytes keep SQLite's opening signature but not its full 100-byte header, so the
             // refusal is about a cut table, not a foreign file.
             writeFile(dir + "/lembrix.db", readFile(dir + "/lembrix.db").left(60));
         },
         "truncated", "está danificada"},
        {"other_columns",
         [](const QString& dir) {
             // The table name and a primary key are there, but the DataKey column is not.
             execSql(dir + "/lembrix.db",
                     "CREATE TABLE Compromisso (Data TEXT, Hora TEXT, Descricao TEXT, "
                     "PRIMARY KEY (Data, Hora))");
         },
         "other columns", "não é uma tabela"},
        {"another_table",
         [](const QString& dir) {
             execSql(dir + "/lembrix.db",
                     "CREATE TABLE Agenda (a, b); INSERT INTO Agenda VALUES (1, 2)");
         },
         "does not hold", "não é uma tabela"},
        {"no_unique_key",
         [](const QString& dir) {
             // All four columns are present, so only the lack of a key can cause this refusal.
             execSql(dir + "/lembrix.db", "CREATE TABLE Compromisso (Data TEXT, Hora TEXT, "
                                          "Descricao TEXT, DataKey INTEGER)");
         },
         "unique key", "não é uma tabela"},
        {"another_schema_in_WAL_mode",
         [](const QString& dir) {
             // SQLite records WAL mode in the file itself, so it is still in force when the store
             // opens it. The reason must remain the absent table.
             execSql(dir + "/lembrix.db", "PRAGMA journal_mode = WAL; CREATE TABLE Agenda (a, b)");
         },
         "does not hold", "não é uma tabela"},
    };
    return cases;
}

} // namespace lembrix::test
