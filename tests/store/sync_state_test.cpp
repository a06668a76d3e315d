// The calendar sync's state file beside the table: what it records comes back
// as it was written, a file it cannot read or write is a sync failure in the
// sync's own words, and a run cut short by a failure leaves nothing half written.
#include "platform/db/database.h"
#include "platform/db/statement.h"
#include "platform/errors.h"
#include "sync/state.h"

#include "support/qstring_print.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace lembrix::test {

namespace {

using sync::State;

// gtest builds a new fixture for each test, so no state file is carried from one to the next.
// Within a test, a State sits in its own block when another is to follow on the same directory:
// while one lives, a second is refused as "another sync".
class SyncStateTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(tmp.isValid()); }

    QString statePath() const { return QDir(tmp.path()).filePath(State::fileName()); }

    // Makes the state file beforehand with these statements, as an older or
    // foreign file would hold them.
    void prepareFile(const QByteArray& sql) const {
        // The connection is a temporary that ends with this statement, so it is gone before the
        // test builds its State on the same file.
        db::Database(QFile::encodeName(statePath()), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)
            .exec(sql);
    }

    // The message of the sync failure `open` ends in; a database error is not one.
    template <typename F> QString syncFailure(F&& open) const {
        // Handlers are tried in order, so DatabaseError stands first: if it is also an Error, the
        // handler below would pass it off as the sync's own failure.
        try {
            open();
        } catch (const DatabaseError& e) {
            ADD_FAILURE() << "a database error, not the sync's: " << e.message().toStdString();
            return e.message();
        } catch (const Error& e) {
            return e.message();
        }
        // Reached only when open() returned normally. ADD_FAILURE does not leave the function, so
        // the caller also gets an empty text, which matches no expected message.
        ADD_FAILURE() << "no failure";
        return {};
    }

    QTemporaryDir tmp;
};

// Quotes, a semicolon, a comment mark and "?1" would break or change a statement that had this
// text pasted in rather than bound; the last character lies outside Latin-1, so a lossy conversion
// shows too.
const QString kAwkward = QStringLiteral("O'Brien \"; DROP TABLE event; -- ?1 reunião ☕");

TEST_F(SyncStateTest, WhatARunRecordsIsReadBackAsItWasWritten) {
    const sync::Key key{2461409, QStringLiteral("10:30")};
    const sync::Key other{2461410, kAwkward};
    const QString path = QStringLiteral("/cal/") + kAwkward + QStringLiteral(".ics");
    // The explicit length keeps the zero byte inside the data: 15 characters, the zero and 2 more
    // make 18. Without it the array would end at "BEGIN:VCALENDAR".
    const sync::EventState event{QByteArray("\"etag'1\""), QByteArray("BEGIN:VCALENDAR\0;x", 18),
                                 true};
    // Each half of an entry is absent once and present once, and one present text is empty, so a
    // store that confuses "no text" with "empty text" fails the comparison at the end.
    std::map<sync::Key, sync::Journaled> journal{
        {key, {std::nullopt, kAwkward}},
        {other, {QString(), std::nullopt}},
    };
    {
        State state(tmp.path());
        state.begin();
        state.setSetting(QStringLiteral("token"), kAwkward);
        state.putEvent(path, event);
        // This one has an empty etag and does not repeat, so the flag is read back both as true
        // and as false.
        state.putEvent(QStringLiteral("/cal/plain.ics"), {QByteArray(), QByteArray("x"), false});
        state.putLink(key, {path, kAwkward});
        state.setPending(QStringLiteral("/cal/plain.ics"), true);
        state.setSent(path, std::pair{other, kAwkward});
        state.setJournal(journal);
        state.commit();
    }
    State state(tmp.path());
    EXPECT_EQ(state.setting(QStringLiteral("token")), kAwkward);
    ASSERT_EQ(state.base.events.size(), 2u);
    EXPECT_EQ(state.base.events.at(path).etag, event.etag);
    EXPECT_EQ(state.base.events.at(path).data, event.data);
    EXPECT_TRUE(state.base.events.at(path).repeating);
    EXPECT_FALSE(state.base.events.at(QStringLiteral("/cal/plain.ics")).repeating);
    ASSERT_EQ(state.base.links.size(), 1u);
    EXPECT_EQ(state.base.links.at(key).path, path);
    EXPECT_EQ(state.base.links.at(key).description, kAwkward);
    EXPECT_EQ(state.base.pending, std::set<QString>{QStringLiteral("/cal/plain.ics")});
    ASSERT_EQ(state.base.sent.size(), 1u);
    EXPECT_EQ(state.base.sent.at(path), std::pair(other, kAwkward));
    EXPECT_EQ(state.base.journal, journal);
}

// The event is dropped by a State that loaded it from the file, not by the one that stored it, and
// a third State reads the result. The link, the pending mark and the sent record all hang on the
// same path.
TEST_F(SyncStateTest, DroppingAnEventTakesWhatBelongsToIt) {
    const QString path = QStringLiteral("/cal/") + kAwkward + QStringLiteral(".ics");
    const sync::Key key{2461409, QStringLiteral("10:30")};
    {
        State state(tmp.path());
        state.begin();
        state.putEvent(path, {QByteArray("e"), QByteArray("d"), false});
        state.putEvent(QStringLiteral("/cal/kept.ics"), {QByteArray("e"), QByteArray("d"), false});
        state.putLink(key, {path, kAwkward});
        state.setPending(path, true);
        state.setSent(path, std::pair{key, kAwkward});
        state.commit();
    }
    {
        State state(tmp.path());
        // Shows that the link really was stored and loaded; otherwise the empty link list checked
        // at the end would prove nothing.
        ASSERT_EQ(state.base.links.size(), 1u);
        state.begin();
        state.dropEvent(path);
        state.commit();
    }
    State again(tmp.path());
    // One event left and none under the dropped path: the other event, which the drop must not
    // touch, is still there.
    EXPECT_EQ(again.base.events.size(), 1u);
    EXPECT_EQ(again.base.events.count(path), 0u);
    EXPECT_TRUE(again.base.links.empty());
    EXPECT_TRUE(again.base.pending.empty());
    EXPECT_TRUE(again.base.sent.empty());
}

TEST_F(SyncStateTest, TextsAreStoredAsBlobsAsEarlierFilesHoldThem) {
    {
        State state(tmp.path());
        state.begin();
        state.putEvent(QStringLiteral("/cal/a.ics"), {QByteArray("e"), QByteArray("d"), false});
        state.putLink({1, QStringLiteral("08:00")}, {QStringLiteral("/cal/a.ics"), "x"});
        state.commit();
    }
    // A file an earlier version wrote matches by the same bytes: the rows
    // are found and dropped.
    db::Database file(QFile::encodeName(statePath()), SQLITE_OPEN_READONLY);
    // typeof gives the kind of each stored value, whatever type the column declares. The join
    // checks the paths as well: SQLite never holds a blob equal to a text, so a row comes back
    // only if both tables store the path the same way.
    db::Statement types(file, "SELECT typeof(e.path), typeof(hora), typeof(descricao) "
                              "FROM event e JOIN link l ON l.path = e.path");
    ASSERT_TRUE(types.step());
    EXPECT_EQ(types.text(0), QStringLiteral("blob"));
    EXPECT_EQ(types.text(1), QStringLiteral("blob"));
    EXPECT_EQ(types.text(2), QStringLiteral("blob"));
    EXPECT_FALSE(types.step());

    db::Statement mode(file, "PRAGMA journal_mode");
    ASSERT_TRUE(mode.step());
    EXPECT_EQ(mode.text(0), QStringLiteral("wal"));
    mode.reset();
}

TEST_F(SyncStateTest, AFileItCannotReadIsASyncFailureNamingSqlitesError) {
    // A table of an unknown shape: the state's reads cannot even be prepared.
    prepareFile("CREATE TABLE link (day INTEGER, path TEXT, descricao TEXT)");
    EXPECT_EQ(syncFailure([&] { State state(tmp.path()); }),
              QStringLiteral("the sync state %1 cannot be opened (no such column: hora)")
                  .arg(statePath()));
}

TEST_F(SyncStateTest, AFileThatIsNoDatabaseIsASyncFailure) {
    QFile file(statePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // These bytes lack the header SQLite looks for. SQLite reads it at the first statement that
    // needs the file, not on opening, and here the failure is worded "cannot be written", unlike
    // the unknown table shape above.
    file.write(QByteArray(4096, 'x'));
    file.close();
    EXPECT_EQ(syncFailure([&] { State state(tmp.path()); }),
              QStringLiteral("the sync state %1 cannot be written (file is not a database)")
                  .arg(statePath()));
}

// The last two steps work as a pair: opening after the failure shows that the lock was released,
// and the refusal of a second State shows that a lock is really taken, so the first result means
// something.
TEST_F(SyncStateTest, AFailedOpenLetsGoOfTheLock) {
    ASSERT_TRUE(QDir(tmp.path()).mkdir(State::fileName())); // a directory where the file goes
    // Only the start of the message is compared; the reason in the brackets is left open.
    EXPECT_TRUE(
        syncFailure([&] {
            State state(tmp.path());
        }).startsWith(QStringLiteral("the sync state %1 cannot be opened (").arg(statePath())));
    ASSERT_TRUE(QDir(tmp.path()).rmdir(State::fileName()));
    State state(tmp.path());
    EXPECT_EQ(syncFailure([&] { State second(tmp.path()); }),
              QStringLiteral("another sync of %1 is running").arg(tmp.path()));
}

// The description "refused" has 7 characters where the CHECK allows at most 4, so putLink fails
// after putEvent has succeeded. The State then goes out of scope without a commit, and the event
// must vanish with it.
TEST_F(SyncStateTest, AFailedWriteLeavesTheRunsOtherWritesOut) {
    // A rule of the file that the second write of the run breaks.
    prepareFile("CREATE TABLE link (day INTEGER NOT NULL, hora TEXT NOT NULL, path TEXT NOT NULL, "
                "descricao TEXT NOT NULL CHECK (length(descricao) < 5), PRIMARY KEY (day, hora))");
    {
        State state(tmp.path());
        state.begin();
        state.putEvent(QStringLiteral("/cal/a.ics"), {QByteArray("e"), QByteArray("d"), false});
        const QString message = syncFailure([&] {
            state.putLink({1, QStringLiteral("08:00")},
                          {QStringLiteral("/cal/a.ics"), QStringLiteral("refused")});
        });
        // SQLite adds the constraint's name or expression after these words, so the comparison
        // stops before it.
        EXPECT_TRUE(message.startsWith(
            QStringLiteral("the sync state %1 cannot be written (CHECK constraint failed")
                .arg(statePath())))
            << message.toStdString();
    }
    State state(tmp.path());
    // This is the check that matters: the event's own write was accepted, so only undoing the
    // whole run removes it.
    EXPECT_TRUE(state.base.events.empty());
    EXPECT_TRUE(state.base.links.empty());
}

} // namespace

} // namespace lembrix::test
