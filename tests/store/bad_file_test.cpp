// Opening a file that is not a sound appointment table fails with an engine
// error naming the file, and leaves the file and its directory as they were.
#include "store_fixture.h"
#include "support/bad_tables.h"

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

class BadFileTest : public StoreTest, public ::testing::WithParamInterface<BadTable> {};

TEST_P(BadFileTest, OpenFailsWithoutTouchingTheFile) {
    const BadTable& bad = GetParam();
    QDir(tmp.path()).mkdir("bad");
    const QString dir = tmp.path() + "/bad";
    bad.make(dir);
    const auto before = snapshot(tmp.path());

    Cursor table(store::compromissoTable(), fs);
    table.setDirectory(dir);
    try {
        table.open();
        ADD_FAILURE() << "opened " << bad.name;
    } catch (const EngineError& e) {
        EXPECT_TRUE(e.message().contains(dir + "/lembrix.db")) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(bad.reason, Qt::CaseInsensitive))
            << e.message().toStdString();
    }
    EXPECT_FALSE(table.isOpen());
    EXPECT_EQ(table.state(), Cursor::State::Closed);
    EXPECT_TRUE(snapshot(tmp.path()) == before) << "files changed for " << bad.name;
}

INSTANTIATE_TEST_SUITE_P(Files, BadFileTest, ::testing::ValuesIn(badTables()),
                         [](const auto& info) { return std::string(info.param.name); });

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
