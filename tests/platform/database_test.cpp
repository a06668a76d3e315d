// The one SQLite layer under the table and the sync state: a failed prepare or
// step is an exception with SQLite's words, values travel only as bound
// parameters, and a transaction that meets a failure leaves the file as it was.
#include "platform/db/database.h"
#include "platform/db/statement.h"
#include "platform/errors.h"

#include "support/qstring_print.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace lembrix::test {

namespace {

constexpr int kReadWriteCreate = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;

// Each test gets a new file in its own directory with one table. The column v has no declared
// type, so SQLite keeps a value as the text or BLOB it was bound as, and its NOT NULL gives the
// tests a rule to break in the middle of a transaction.
class DatabaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        db.exec("CREATE TABLE t (k INTEGER PRIMARY KEY, v NOT NULL)");
    }

    QByteArray path() const { return QFile::encodeName(QDir(tmp.path()).filePath("t.db")); }

    // The rows as a new connection sees them: what reached the file.
    qint64 storedRows() const {
        // A second connection sees only what has been committed. Counting through db itself would
        // also include rows of its own open transaction.
        db::Database other(path(), SQLITE_OPEN_READONLY);
        db::Statement count(other, "SELECT count(*) FROM t");
        EXPECT_TRUE(count.step());
        return count.integer(0);
    }

    // Must stay above db, whose initializer asks path() for a file in this directory.
    QTemporaryDir tmp;
    db::Database db{path(), kReadWriteCreate};
};

struct BadSql {
    const char* sql;
    const char* sqliteSays;
    // GoogleTest finds this by its argument type and shows the SQL in its output in place of the
    // struct's raw bytes.
    friend void PrintTo(const BadSql& b, std::ostream* os) { *os << '"' << b.sql << '"'; }
};

class BadSqlTest : public DatabaseTest, public ::testing::WithParamInterface<BadSql> {};

TEST_P(BadSqlTest, IsAnEngineErrorWithSqlitesMessage) {
    try {
        // Preparing and stepping are both inside the try, so the test does not depend on which of
        // them raises the error. FAIL records a failure and returns; it does not throw, so the
        // handler below cannot swallow it.
        db::Statement(db, GetParam().sql).step();
        FAIL() << "no error for " << GetParam().sql;
    } catch (const EngineError& e) {
        EXPECT_TRUE(e.message().contains(QString::fromUtf8(GetParam().sqliteSays)))
            << e.message().toStdString();
    }
    // The connection is still good.
    db::Statement one(db, "SELECT 1");
    ASSERT_TRUE(one.step());
    EXPECT_EQ(one.integer(0), 1);
}

// The texts are looked for inside the message, not compared with all of it. For the last two
// SQLite reports no error, since empty text and a lone comment simply compile to no statement; the
// database layer has to raise that one itself.
INSTANTIATE_TEST_SUITE_P(
    Prepare, BadSqlTest,
    ::testing::Values(BadSql{"SELEC k FROM t", "near \"SELEC\": syntax error"},
                      BadSql{"SELECT nosuch FROM t", "no such column: nosuch"},
                      BadSql{"INSERT INTO missing VALUES (1)", "no such table: missing"},
                      BadSql{"", "No statement"}, BadSql{"-- only a comment", "No statement"}));

TEST_F(DatabaseTest, AFailedStepOrScriptIsAnEngineErrorWithSqlitesMessage) {
    db::Statement(db, "INSERT INTO t VALUES (1, 'a')").step();
    try {
        db::Statement(db, "INSERT INTO t VALUES (1, 'b')").step();
        FAIL() << "a second row under key 1";
    } catch (const EngineError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("UNIQUE constraint failed: t.k"));
    }
    // Here the first statement of the script fails, as t exists already. In the next script the
    // first one succeeds and the second fails, so an error must be noticed at any place in a
    // script.
    EXPECT_THROW(db.exec("CREATE TABLE t (x); SELECT 1"), EngineError);
    try {
        db.exec("SELECT 1; DROP TABLE nowhere");
        FAIL() << "a script that drops a missing table";
    } catch (const EngineError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("no such table: nowhere"));
    }
}

TEST_F(DatabaseTest, AFileThatCannotBeOpenedIsAnEngineError) {
    const QByteArray missing = QFile::encodeName(tmp.filePath("no/such/dir/x.db"));
    try {
        const db::Database opened(missing, kReadWriteCreate);
        FAIL() << "opened " << missing.constData();
    } catch (const EngineError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("unable to open database file"));
    }
    // SQLite creates a missing file when asked to, but not the directories above it.
    EXPECT_FALSE(QFile::exists(tmp.filePath("no")));
}

TEST_F(DatabaseTest, TheOwnersFailureIsTheOneRaised) {
    int seen = 0;
    // A connection can be given its own failure handler. It gets the connection and the result
    // code, and what it throws replaces the usual EngineError. It writes to seen by reference, so
    // seen is declared before the connection.
    db::Database own(path(), SQLITE_OPEN_READWRITE, 0, [&](const db::Database& d, int rc) {
        seen = rc;
        throw DatabaseError(QStringLiteral("own: ") + d.message(rc));
    });
    try {
        const db::Statement prepared(own, "SELECT nosuch FROM t");
        FAIL() << "no error";
    } catch (const DatabaseError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("own: no such column: nosuch"));
    }
    EXPECT_EQ(seen, SQLITE_ERROR);
}

// Texts that would change the statement were they spliced into it.
const char* const kAwkward[] = {
    "O'Brien", "'); DROP TABLE t; --", "\"; DELETE FROM t; SELECT \"",
    "a;b;c",   "?1 ?2 :x @y $z",       "reunião às 10h ☕",
    "",
};

TEST_F(DatabaseTest, ValuesAreBoundStoredAndReadBackAsTheyAre) {
    db::Statement insert(db, "INSERT INTO t VALUES (?1, ?2)");
    qint64 k = 0;
    for (const char* text : kAwkward) {
        // One prepared statement serves all the rows; each bind gives it new values after the step
        // before. Every text goes in twice, first as text and then as a BLOB, so seven texts take
        // the keys 1 to 14 and the bytes below take 15.
        insert.bind({++k, QByteArray(text)}).step();
        insert.bind({++k, db::Blob{QByteArray(text)}}).step();
    }
    // Bytes with a NUL inside, as a BLOB holds them.
    const QByteArray withNul("a\0b", 3);
    insert.bind({++k, db::Blob{withNul}}).step();
    EXPECT_EQ(storedRows(), k);

    db::Statement read(db, "SELECT v, typeof(v) FROM t WHERE k = ?1");
    k = 0;
    for (const char* text : kAwkward) {
        // The same order as at the insert: odd keys hold text, even keys the BLOB with the same
        // bytes.
        for (const char* type : {"text", "blob"}) {
            ASSERT_TRUE(read.bind({++k}).step()) << text;
            EXPECT_EQ(read.text(0), QString::fromUtf8(text));
            EXPECT_EQ(read.bytes(0), QByteArray(text));
            EXPECT_EQ(read.text(1), QString::fromLatin1(type));
            EXPECT_FALSE(read.step());
        }
    }
    ASSERT_TRUE(read.bind({++k}).step());
    EXPECT_EQ(read.bytes(0), withNul);
    // The last step stopped on a row. The reset ends that read before the next query.
    read.reset();

    // A bound value matches itself and nothing else.
    db::Statement find(db, "SELECT count(*) FROM t WHERE v = ?1");
    // One match, not two: the same bytes are also stored as a BLOB, but SQLite never holds a text
    // equal to a BLOB.
    ASSERT_TRUE(find.bind({QByteArray("'); DROP TABLE t; --")}).step());
    EXPECT_EQ(find.integer(0), 1);
    find.reset();
}

TEST_F(DatabaseTest, NullIsBoundAndReadAsNull) {
    // A table of its own, because t refuses NULL.
    db.exec("CREATE TABLE n (v)");
    // A default Value is NULL, while an empty Blob is a value of length zero. The two must not
    // become the same on the way in or out.
    db::Statement(db, "INSERT INTO n VALUES (?1)").bind({db::Value()}).step();
    db::Statement(db, "INSERT INTO n VALUES (?1)").bind({db::Blob{}}).step();
    db::Statement read(db, "SELECT v FROM n ORDER BY rowid");
    ASSERT_TRUE(read.step());
    EXPECT_TRUE(read.isNull(0));
    ASSERT_TRUE(read.step());
    EXPECT_FALSE(read.isNull(0)) << "an empty BLOB is not a blank";
    EXPECT_TRUE(read.bytes(0).isEmpty());
    EXPECT_FALSE(read.step());
}

// Writes rows 1..3 in one transaction; the third breaks the table's NOT NULL rule.
void writeThreeRows(db::Database& db) {
    // Declared before the statement, so when a step throws, the statement is destroyed first and
    // the transaction after it, which rolls back because commit was never reached.
    db::Transaction transaction(db);
    db::Statement insert(db, "INSERT INTO t VALUES (?1, ?2)");
    insert.bind({qint64{1}, QByteArray("one")}).step();
    insert.bind({qint64{2}, QByteArray("two")}).step();
    insert.bind({qint64{3}, db::Value()}).step();
    transaction.commit();
}

TEST_F(DatabaseTest, AFailedStepInATransactionLeavesNothingHalfWritten) {
    try {
        writeThreeRows(db);
        FAIL() << "a blank v was stored";
    } catch (const EngineError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("NOT NULL constraint failed: t.v"));
    }
    // Rows 1 and 2 had been stepped without error, yet they are gone together with the third.
    EXPECT_EQ(storedRows(), 0);
    // The connection is out of the transaction: the next one commits.
    {
        db::Transaction transaction(db);
        db::Statement(db, "INSERT INTO t VALUES (1, 'one')").step();
        transaction.commit();
    }
    EXPECT_EQ(storedRows(), 1);
}

TEST_F(DatabaseTest, ATransactionEndedWithoutCommitIsRolledBack) {
    {
        db::Transaction transaction(db);
        db::Statement(db, "INSERT INTO t VALUES (1, 'one')").step();
        // Read through another connection while the transaction is still open: the row exists for
        // db alone.
        EXPECT_EQ(storedRows(), 0) << "seen before its commit";
    }
    EXPECT_EQ(storedRows(), 0);
}

TEST_F(DatabaseTest, ATransactionIsRefusedWhileAnotherHoldsTheWriteLock) {
    db::Database other(path(), SQLITE_OPEN_READWRITE);
    // Nothing is written through it, so the lock must be taken when a transaction begins and not
    // at its first write.
    db::Transaction holding(other);
    try {
        // The refusal therefore comes from the constructor, before any work has been done that
        // would have to be undone.
        db::Transaction refused(db);
        FAIL() << "two writers at once";
    } catch (const EngineError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("database is locked"));
    }
}

} // namespace

} // namespace lembrix::test
