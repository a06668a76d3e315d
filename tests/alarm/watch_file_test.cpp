// The file where the alarm keeps the last moment it watched a table: replaced
// whole through a new file and a rename, its directory synced, never emptied
// by a full disk, and one per table however the table's folder is reached.
#include "alarm/watch_file.h"

#include "support/qstring_print.h"
#include "support/small_disk.h"
#include "support/watched_calls.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace lembrix::alarm {
namespace {

using test::WatchedCalls;
using Step = WatchedCalls::Step;

const QDateTime kMorning(QDate(2024, 3, 5), QTime(9, 15), Qt::UTC);
const QDateTime kNoon(QDate(2024, 3, 5), QTime(12, 0), Qt::UTC);

class WatchFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(state.isValid() && tables.isValid()); }
    QString table() const { return tables.filePath("agenda/lembrix.db"); }
    static QByteArray bytes(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir state, tables;
};

TEST_F(WatchFileTest, IsReplacedThroughANewFileAndItsDirectoryIsSynced) {
    WatchFile(state.path(), table()).write(kMorning);
    WatchedCalls calls;
    WatchFile file(state.path(), table(), calls);
    ASSERT_TRUE(file.write(kNoon));
    EXPECT_EQ(file.read(), kNoon);

    ASSERT_FALSE(calls.calls.empty());
    EXPECT_EQ(calls.calls[0].step, Step::Open);
    EXPECT_NE(calls.calls[0].path, file.filePath()) << "written in place";
    const qsizetype rename = calls.indexOf(Step::Rename);
    ASSERT_GE(rename, 0);
    EXPECT_EQ(calls.calls[rename].path, calls.calls[0].path + " -> " + file.filePath());
    EXPECT_LT(calls.indexOf(Step::Fsync), rename);
    EXPECT_TRUE(calls.syncedAfter(rename, QFileInfo(file.filePath()).absolutePath()));
    EXPECT_EQ(QDir(QFileInfo(file.filePath()).absolutePath()).entryList(QDir::Files),
              QStringList{QFileInfo(file.filePath()).fileName()});
}

TEST_F(WatchFileTest, AWriteTheFullDiskRefusesKeepsTheMomentBefore) {
    test::SmallDisk disk(state.path(), 256 << 10);
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a file system here (needs root)";
    WatchFile file(state.path(), table());
    ASSERT_TRUE(file.write(kMorning));
    const QByteArray before = bytes(file.filePath());
    disk.fill();
    EXPECT_FALSE(file.write(kNoon));
    EXPECT_EQ(bytes(file.filePath()), before);
    // The next start looks back from the morning, so nothing since is missed.
    EXPECT_EQ(WatchFile(state.path(), table()).read(), kMorning);
    disk.removeFiller();
    EXPECT_TRUE(file.write(kNoon));
    EXPECT_EQ(file.read(), kNoon);
}

// The settings may name the table's folder through a link, or the link
// itself: the table is the same, and so is what was watched of it.
TEST_F(WatchFileTest, ATableReachedThroughASymbolicLinkKeepsItsOneFile) {
    ASSERT_TRUE(QDir().mkpath(tables.filePath("agenda")));
    QFile(table()).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QFile::link(tables.filePath("agenda"), tables.filePath("atalho")));
    ASSERT_TRUE(QFile::link(table(), tables.filePath("ligado.db")));
    const WatchFile direct(state.path(), table());
    ASSERT_TRUE(direct.filePath().startsWith(state.path() + "/lembrix/watched-"));
    for (const QString& other : {tables.filePath("atalho/lembrix.db"), tables.filePath("ligado.db"),
                                 tables.filePath("agenda/../atalho/./lembrix.db")}) {
        SCOPED_TRACE(other.toStdString());
        EXPECT_EQ(WatchFile(state.path(), other).filePath(), direct.filePath());
    }
    // Another table has a file of its own.
    EXPECT_NE(WatchFile(state.path(), tables.filePath("lembrix.db")).filePath(), direct.filePath());
}

} // namespace
} // namespace lembrix::alarm
