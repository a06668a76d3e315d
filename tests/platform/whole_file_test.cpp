// A file replaced whole or not at all: the old file stays byte for byte
// whatever step fails, the reason is told, and the steps come in the order
// that makes the new file durable before it takes the old one's place.
#include "platform/sys/whole_file.h"

#include "support/qstring_print.h"
#include "support/small_disk.h"
#include "support/watched_calls.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <optional>

namespace lembrix::platform {
namespace {

using test::WatchedCalls;
using Step = WatchedCalls::Step;

class WholeFile : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path() const { return dir.filePath("lembrix.ini"); }
    void put(const QByteArray& bytes) const {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    QByteArray contents() const {
        QFile f(path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    QStringList files() const {
        return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }
    // The failure of a write that must fail.
    std::optional<WriteError> failure(const QByteArray& data, FileCalls& calls) const {
        try {
            writeWholeFile(path(), data, calls);
        } catch (const WriteError& e) {
            return e;
        }
        return std::nullopt;
    }

    QTemporaryDir dir;
};

TEST_F(WholeFile, AFailureAtAnyStepKeepsTheOldFileAndSaysWhy) {
    const QByteArray old = "[Config]\nPath=/home/ana/agenda\nAlarm=1\nTray=0\n; minhas notas\n";
    const QByteArray next(100000, 'n'); // more than one write takes, when writes are short
    const struct {
        Step step;
        int error;
        bool shortWrites;
    } cases[] = {
        {Step::Open, ENOSPC, false}, {Step::Write, ENOSPC, false}, {Step::Write, EDQUOT, true},
        {Step::Fsync, EIO, false},   {Step::Close, ENOSPC, false}, {Step::Rename, EXDEV, false},
    };
    for (const auto& c : cases) {
        for (const bool existed : {true, false}) {
            SCOPED_TRACE(testing::Message() << "step " << int(c.step) << ", errno " << c.error
                                            << (existed ? ", replacing" : ", new"));
            QFile::remove(path());
            if (existed)
                put(old);
            WatchedCalls calls;
            calls.failing = c.step;
            calls.failWith = c.error;
            calls.shortWrites = c.shortWrites;
            const auto failed = failure(next, calls);
            ASSERT_TRUE(failed.has_value());
            EXPECT_EQ(failed->error(), c.error);
            EXPECT_EQ(failed->diskFull(), c.error == ENOSPC || c.error == EDQUOT);
            EXPECT_TRUE(failed->message().contains(path())) << failed->what();
            EXPECT_TRUE(failed->message().contains(QString::fromLocal8Bit(strerror(c.error))))
                << failed->what();
            EXPECT_EQ(failed->message().contains("the disk is full"), failed->diskFull())
                << failed->what();
            EXPECT_EQ(contents(), existed ? old : QByteArray("<missing>"));
            // Nothing of the failed write is left beside it.
            EXPECT_EQ(files(), existed ? QStringList{"lembrix.ini"} : QStringList{});
        }
    }
}

TEST_F(WholeFile, TheNewFileIsWrittenBesideSyncedAndClosedBeforeItTakesThePlace) {
    put("old");
    WatchedCalls calls;
    calls.shortWrites = true; // a short write is carried on, not taken for the whole
    const QByteArray next(5000, 'x');
    writeWholeFile(path(), next, calls);
    EXPECT_EQ(contents(), next);
    EXPECT_EQ(files(), QStringList{"lembrix.ini"});

    // The old file is never opened for writing: a new one beside it is.
    ASSERT_FALSE(calls.calls.empty());
    const QString written = calls.calls[0].path;
    EXPECT_EQ(calls.calls[0].step, Step::Open);
    EXPECT_NE(written, path());
    EXPECT_EQ(QFileInfo(written).absolutePath(), QFileInfo(path()).absolutePath());
    for (const auto& call : calls.calls) {
        if (call.step == Step::Write) {
            EXPECT_EQ(call.path, written);
        }
    }
    const qsizetype fileSync = calls.indexOf(Step::Fsync);
    const qsizetype close = calls.indexOf(Step::Close);
    const qsizetype rename = calls.indexOf(Step::Rename);
    ASSERT_GE(fileSync, 0);
    EXPECT_EQ(calls.calls[fileSync].path, written);
    EXPECT_LT(calls.indexOf(Step::Write), fileSync);
    EXPECT_LT(fileSync, close);
    EXPECT_LT(close, rename);
    EXPECT_EQ(calls.calls[rename].path, written + " -> " + path());
    // Then the directory, so that the rename itself survives a power cut.
    EXPECT_TRUE(calls.syncedAfter(rename, QFileInfo(path()).absolutePath()));
}

// A real disk with no room left: what the calls above stand for.
TEST_F(WholeFile, OnAFullDiskTheOldFileStaysByteForByte) {
    test::SmallDisk disk(dir.path(), 256 << 10);
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a file system here (needs root)";
    const QByteArray old = "[Config]\nPath=/home/ana/agenda\nAlarm=1\n";
    put(old);
    disk.fill();
    for (const qsizetype size : {qsizetype(16), qsizetype(70000)}) {
        SCOPED_TRACE(size);
        const auto failed = failure(QByteArray(size, 'y'), systemFileCalls());
        ASSERT_TRUE(failed.has_value());
        EXPECT_TRUE(failed->diskFull()) << failed->what();
        EXPECT_EQ(contents(), old);
        EXPECT_EQ(files(), (QStringList{"filler", "lembrix.ini"}));
    }
    disk.removeFiller();
    writeWholeFile(path(), "[Config]\nAlarm=0\n");
    EXPECT_EQ(contents(), "[Config]\nAlarm=0\n");
}

} // namespace
} // namespace lembrix::platform
