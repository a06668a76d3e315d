// Opening a file that is not a sound appointment table fails with an engine
// error naming the file, and leaves the file and its directory as they were.
#include "store_fixture.h"
#include "support/bad_tables.h"
#include "support/unprivileged.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <chrono>
#include <cstdio>
#include <grp.h>
#include <map>
#include <memory>
#include <sqlite3.h>
#include <thread>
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
    // A hold released within a second is waited out: the store waits two
    // seconds of its own time before it gives up.
    const struct {
        const char* journal;
        const char* hold;
        int releasedAfterMs; // 0: held until the open has failed
    } cases[] = {
        {"PRAGMA journal_mode = DELETE", "BEGIN EXCLUSIVE", 0},
        {"PRAGMA journal_mode = WAL",
         "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE; DELETE FROM Compromisso", 0},
        {"PRAGMA journal_mode = DELETE", "BEGIN EXCLUSIVE", 800},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.journal) + ", released after " +
                     std::to_string(c.releasedAfterMs));
        execSql(path, c.journal);
        Cursor table(store::compromissoTable(), fs);
        table.setDirectory(tmp.path());
        if (c.releasedAfterMs > 0) {
            auto holder = std::make_unique<Holder>(path, c.hold);
            ASSERT_TRUE(holder->ok) << c.hold;
            std::thread release([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(c.releasedAfterMs));
                holder.reset();
            });
            EXPECT_NO_THROW(table.open());
            release.join();
            EXPECT_TRUE(table.isOpen());
            continue;
        }
        {
            Holder holder(path, c.hold);
            ASSERT_TRUE(holder.ok) << c.hold;
            try {
                table.open();
                ADD_FAILURE() << "opened a held table: " << c.journal;
            } catch (const EngineError& e) {
                EXPECT_EQ(e.cause(), EngineError::Cause::Locked);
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

// A table the user may read but not write: a file without the write right,
// or one in a directory without it (where SQLite cannot make the files it
// reads a logged table through). It opens for reading, lists what it holds,
// and refuses a save as read-only; the file stays as it was.
TEST_F(StoreTest, AReadOnlyTableIsReadAndRefusesSavesAsReadOnly) {
    const QString path = tmp.path() + "/lembrix.db";
    {
        auto c = alarmCursor();
        add(*c, "5/3/2024", "08:00", "Café");
    }
    const QByteArray bytes = readFile(path);
    auto readButRefuse = [&] {
        Cursor table(store::compromissoTable(), fs);
        table.setDirectory(tmp.path());
        table.open();
        if (!table.readOnly() || table.fieldText(field::Descricao) != "Café")
            return false;
        table.insert();
        table.setFieldText(field::Data, "5/3/2024");
        table.setFieldText(field::DataKey, "5/3/2024");
        table.setFieldText(field::Hora, "09:00");
        try {
            table.post();
        } catch (const EngineError& e) {
            return e.cause() == EngineError::Cause::ReadOnly &&
                   table.state() == Cursor::State::Inserting;
        }
        return false;
    };
    ASSERT_TRUE(QFile::setPermissions(tmp.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                      QFile::ExeOwner | QFile::ReadOther |
                                                      QFile::WriteOther | QFile::ExeOther));
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadOther));
    EXPECT_TRUE(asUnprivilegedUser(readButRefuse)) << "a file without the write right";
    QFile::remove(path + "-wal");
    QFile::remove(path + "-shm");
    ASSERT_TRUE(
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    EXPECT_TRUE(inReadOnlyDirectory(tmp.path(), readButRefuse)) << "a read-only directory";
    EXPECT_EQ(readFile(path), bytes);
}

} // namespace

} // namespace lembrix::test
