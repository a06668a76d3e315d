// The table opened while another process checkpoints it: SQLite writes the
// file's header, with the new page count, before the pages it counts, and
// removes its log only after them. A process that found no log and then reads
// that header sees a file cut short; it must look again and open the table,
// whole, instead of refusing it as damaged.
#include "look_between.h"

#include "platform/db/cursor.h"
#include "platform/db/table_check.h"
#include "platform/errors.h"
#include "platform/sys/formats.h"
#include "store/compromisso_table.h"
#include "support/records.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace lembrix::test {
namespace {

constexpr int kRows = 400; // some pages more than the table held

class CheckpointDriver {
public:
    CheckpointDriver(const QString& dir) {
        process_.start(QCoreApplication::applicationDirPath() + "/checkpoint_driver",
                       {dir, QString::number(kRows)});
    }
    ~CheckpointDriver() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(30000);
        }
    }

    // Sends the line that starts the next step, when `go`, and waits for the
    // line that says the step is over.
    testing::AssertionResult step(const QByteArray& expected, bool go = true) {
        if (go && (process_.write("\n") != 1 || !process_.waitForBytesWritten(30000)))
            return testing::AssertionFailure() << "the driver took no line";
        while (!process_.canReadLine())
            if (!process_.waitForReadyRead(60000))
                return testing::AssertionFailure()
                       << "no \"" << expected.constData()
                       << "\" from the driver: " << process_.readAllStandardError().constData();
        const QByteArray line = process_.readLine().trimmed();
        if (line != expected)
            return testing::AssertionFailure() << "the driver said \"" << line.constData()
                                               << "\", not \"" << expected.constData() << "\"";
        return testing::AssertionSuccess();
    }

private:
    QProcess process_;
};

TEST(OpenDuringCheckpoint, ATableThatLooksCutShortMidCheckpointIsLookedAtAgainAndOpens) {
    const auto formats = platform::FormatSettings::brazilianPortuguese();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    store::createCompromissoTable(dir.path());
    {
        db::Cursor table(store::compromissoTable(), formats);
        table.setDirectory(dir.path());
        table.open();
        addRecord(table, "5/3/2024", "09:30", "Dentista");
    }
    const QString path = dir.filePath("lembrix.db");
    ASSERT_FALSE(QFileInfo::exists(path + "-wal")); // the last close took the log away

    CheckpointDriver other(dir.path());
    ASSERT_TRUE(other.step("ready", false));
    // The opening finds no log; before it reads the file, the other process
    // writes its appointments and checkpoints them as far as the header.
    bool paused = false;
    afterNextLookAt(path + "-wal", [&] { paused = other.step("paused"); });

    db::Cursor table(store::compromissoTable(), formats);
    table.setDirectory(dir.path());
    EXPECT_NO_THROW(table.open());
    ASSERT_TRUE(lookCame()) << "the opening never looked for the log";
    ASSERT_TRUE(paused);
    if (table.isOpen()) {
        EXPECT_EQ(listRecords(table).size(), kRows + 1);
    }

    ASSERT_TRUE(other.step("done"));
    table.close();
    EXPECT_TRUE(db::checkTableFile(store::compromissoTable(), dir.path()).isEmpty());
}

} // namespace
} // namespace lembrix::test
