// Opening a file that is not a sound appointment table fails with an engine
// error naming the file, and leaves the file and its directory as they were.
#include "store_fixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <cstdio>
#include <grp.h>
#include <map>
#include <sqlite3.h>
#include <unistd.h>

namespace lembrix::test {

namespace {

void execSql(const QString& path, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every entry under a directory with its bytes, to see that nothing changed.
std::map<QString, QByteArray> snapshot(const QString& dir) {
    std::map<QString, QByteArray> entries;
    QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        entries[path] = it.fileInfo().isDir() ? QByteArray("<dir>") : readFile(path);
    }
    return entries;
}

// A sound table with enough records to span many pages.
void fillTable(const QString& dir) {
    store::createCompromissoTable(dir);
    execSql(dir + "/lembrix.db",
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
            "INSERT INTO Compromisso SELECT '5/3/2024', printf('%05d', i), "
            "printf('%100d', i), 2460375 FROM n");
}

struct BadFile {
    const char* name;
    const char* subdir; // the cursor's directory, under the temp directory
    std::function<void(const QString& dir)> make;
    const char* reason; // a word the message carries
    friend void PrintTo(const BadFile& b, std::ostream* os) { *os << b.name; }
};

class BadFileTest : public StoreTest, public ::testing::WithParamInterface<BadFile> {};

TEST_P(BadFileTest, OpenFailsWithoutTouchingTheFile) {
    const BadFile& bad = GetParam();
    QDir(tmp.path()).mkdir("bad");
    const QString dir = tmp.path() + "/bad";
    bad.make(dir);
    const auto before = snapshot(tmp.path());

    Cursor table(store::compromissoTable(), fs);
    table.setDirectory(tmp.path() + '/' + bad.subdir);
    try {
        table.open();
        ADD_FAILURE() << "opened " << bad.name;
    } catch (const EngineError& e) {
        EXPECT_TRUE(e.message().contains(tmp.path() + '/' + bad.subdir + "/lembrix.db"))
            << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(bad.reason, Qt::CaseInsensitive))
            << e.message().toStdString();
    }
    EXPECT_FALSE(table.isOpen());
    EXPECT_EQ(table.state(), Cursor::State::Closed);
    EXPECT_TRUE(snapshot(tmp.path()) == before) << "files changed for " << bad.name;
}

const BadFile badFiles[] = {
    {"missing directory", "absent", [](const QString&) {}, "does not exist"},
    {"missing file", "bad", [](const QString&) {}, "does not exist"},
    {"directory named like the file", "bad",
     [](const QString& dir) { QDir(dir).mkdir("lembrix.db"); }, "directory"},
    {"random bytes", "bad",
     [](const QString& dir) {
         QByteArray bytes(8192, 0);
         QRandomGenerator gen(42);
         gen.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
         writeFile(dir + "/lembrix.db", bytes);
     },
     "not a database"},
    {"empty file", "bad", [](const QString& dir) { writeFile(dir + "/lembrix.db", {}); }, "empty"},
    {"truncated file", "bad",
     [](const QString& dir) {
         fillTable(dir);
         const QByteArray whole = readFile(dir + "/lembrix.db");
         ASSERT_GT(whole.size(), 8 * 4096);
         writeFile(dir + "/lembrix.db", whole.left(whole.size() / 2));
     },
     "truncated"},
    {"only part of the header", "bad",
     [](const QString& dir) {
         fillTable(dir);
         writeFile(dir + "/lembrix.db", readFile(dir + "/lembrix.db").left(60));
     },
     "truncated"},
    {"other columns", "bad",
     [](const QString& dir) {
         execSql(dir + "/lembrix.db",
                 "CREATE TABLE Compromisso (Data TEXT, Hora TEXT, Descricao TEXT, "
                 "PRIMARY KEY (Data, Hora))");
     },
     "other columns"},
    {"another table", "bad",
     [](const QString& dir) {
         execSql(dir + "/lembrix.db",
                 "CREATE TABLE Agenda (a, b); INSERT INTO Agenda VALUES (1, 2)");
     },
     "does not hold"},
    {"no unique key", "bad",
     [](const QString& dir) {
         execSql(
             dir + "/lembrix.db",
             "CREATE TABLE Compromisso (Data TEXT, Hora TEXT, Descricao TEXT, DataKey INTEGER)");
     },
     "unique key"},
    {"another schema in WAL mode", "bad",
     [](const QString& dir) {
         execSql(dir + "/lembrix.db", "PRAGMA journal_mode = WAL; CREATE TABLE Agenda (a, b)");
     },
     "does not hold"},
};

INSTANTIATE_TEST_SUITE_P(Files, BadFileTest, ::testing::ValuesIn(badFiles), [](const auto& info) {
    QString name = info.param.name;
    return name.replace(' ', '_').toStdString();
});

// A second connection that holds the file exclusively, as another program would.
class Holder {
public:
    Holder(const QString& path, const char* sql) {
        sqlite3_open(QFile::encodeName(path).constData(), &db_);
        char* error = nullptr;
        ok = sqlite3_exec(db_, sql, nullptr, nullptr, &error) == SQLITE_OK;
        sqlite3_free(error);
    }
    ~Holder() { sqlite3_close(db_); } // releases the lock, rolling back
    bool ok = false;

private:
    sqlite3* db_ = nullptr;
};

TEST_F(StoreTest, TableHeldByAnotherProgramIsRefusedUntilReleased) {
    const QString path = tmp.path() + "/lembrix.db";
    const struct {
        const char* journal;
        const char* hold;
    } cases[] = {
        {"PRAGMA journal_mode = DELETE", "BEGIN EXCLUSIVE"},
        {"PRAGMA journal_mode = WAL",
         "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE; DELETE FROM Compromisso"},
    };
    for (const auto& c : cases) {
        execSql(path, c.journal);
        Cursor table(store::compromissoTable(), fs);
        table.setDirectory(tmp.path());
        {
            Holder holder(path, c.hold);
            ASSERT_TRUE(holder.ok) << c.hold;
            try {
                table.open();
                ADD_FAILURE() << "opened a held table: " << c.journal;
            } catch (const EngineError& e) {
                EXPECT_TRUE(e.message().contains("locked")) << e.message().toStdString();
                EXPECT_TRUE(e.message().contains(path)) << e.message().toStdString();
            }
        }
        table.open();
        EXPECT_TRUE(table.isOpen());
    }
}

// Root reads any file, so the check runs as an unprivileged user in a child.
TEST_F(StoreTest, UnreadableFileIsRefused) {
    const QString path = tmp.path() + "/lembrix.db";
    const QByteArray bytes = readFile(path);
    ASSERT_TRUE(QFile::setPermissions(tmp.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                      QFile::ExeOwner | QFile::ReadOther |
                                                      QFile::ExeOther));
    ASSERT_TRUE(QFile::setPermissions(path, QFile::WriteOwner));
    EXPECT_EXIT(
        {
            if (geteuid() == 0 &&
                (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
                _exit(3);
            Cursor table(store::compromissoTable(), fs);
            table.setDirectory(tmp.path());
            try {
                table.open();
            } catch (const EngineError& e) {
                const bool named = e.message().contains(path);
                const bool clear = e.message().contains("cannot be read");
                if (!named || !clear)
                    fprintf(stderr, "%s\n", qPrintable(e.message()));
                _exit(named && clear ? 0 : 1);
            }
            _exit(2);
        },
        ::testing::ExitedWithCode(0), "");
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(readFile(path), bytes);
}

} // namespace

} // namespace lembrix::test
