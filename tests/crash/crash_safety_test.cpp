// Kills a process that saves appointments at random moments, hundreds of
// times: the table must stay sound and keep every save that was acknowledged.
#include "platform/db/table_check.h"
#include "platform/sys/formats.h"
#include "store/compromisso_table.h"

#include <QCoreApplication>
#include <QDate>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <set>

namespace lembrix {
namespace {

constexpr int kRounds = 300;
constexpr long kKeysPerRound = 100000;

std::set<long> storedKeys(const QString& dir) {
    const auto formats = platform::FormatSettings::brazilianPortuguese();
    db::Cursor cursor(store::compromissoTable(), formats);
    cursor.setDirectory(dir);
    cursor.open();
    std::set<long> keys;
    if (!cursor.hasRecord())
        return keys;
    do {
        const QDate day = platform::strToDate(cursor.fieldText(store::field::Data), formats);
        const QString time = cursor.fieldText(store::field::Hora);
        keys.insert(QDate(2000, 1, 1).daysTo(day) * 1440 + time.left(2).toLong() * 60 +
                    time.mid(3, 2).toLong());
    } while (cursor.next());
    return keys;
}

TEST(CrashSafety, KilledSaversLoseNoAcknowledgedSaveAndLeaveASoundTable) {
    const QString driver = QCoreApplication::applicationDirPath() + "/crash_driver";
    ASSERT_TRUE(QFileInfo(driver).isExecutable()) << driver.toStdString();
    QTemporaryDir dir;
    store::createCompromissoTable(dir.path());
    QRandomGenerator random(20261214);
    std::set<long> acknowledged;
    int killedMidway = 0;

    for (int round = 0; round < kRounds; ++round) {
        QProcess saver;
        saver.start(driver, {dir.path(), QString::number(round * kKeysPerRound)});
        ASSERT_TRUE(saver.waitForStarted(5000));
        // Kill among the saves, not during start-up: wait for the first one.
        ASSERT_TRUE(saver.waitForReadyRead(10000)) << saver.readAllStandardError().constData();
        QThread::usleep(random.bounded(0, 20000));
        saver.kill(); // SIGKILL
        ASSERT_TRUE(saver.waitForFinished(5000));
        const QList<QByteArray> lines = saver.readAllStandardOutput().split('\n');
        for (const QByteArray& line : lines)
            if (!line.isEmpty())
                acknowledged.insert(line.toLong());
        if (saver.exitStatus() == QProcess::CrashExit)
            ++killedMidway;
    }

    EXPECT_TRUE(db::checkTableFile(store::compromissoTable(), dir.path()).isEmpty());
    const std::set<long> stored = storedKeys(dir.path());
    for (long key : acknowledged)
        ASSERT_TRUE(stored.count(key)) << "acknowledged save " << key << " was lost";
    // The kills must land among the saves, or the test proves nothing.
    EXPECT_GT(acknowledged.size(), size_t(kRounds));
    EXPECT_GT(killedMidway, kRounds / 2);
}

} // namespace
} // namespace lembrix
