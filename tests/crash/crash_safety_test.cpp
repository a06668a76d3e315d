// Kills, hundreds of times, a process that saves as the program does while
// another process writes batches as lembrix-db import does and a third reads
// the whole table again and again: the table must stay sound and keep every
// save that was acknowledged, each batch whole, and no reader may ever see
// fewer appointments than an earlier read saw.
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
#include <memory>
#include <set>

namespace lembrix {
namespace {

// Rounds go on until this many kills landed inside a save, within a bound:
// on a loaded machine more rounds are needed, never a weaker check.
constexpr int kKillsInsideASave = 100;
constexpr int kMostRounds = 2000;
constexpr int kRoundsPerWriter = 10;
constexpr long kKeysPerRound = 100000;

std::set<long> storedKeys(const QString& dir) {
    const auto formats = platform::FormatSettings::brazilianPortuguese();
    db::Cursor cursor(store::compromissoTable(), formats);
    cursor.setDirectory(dir);
    cursor.open();
    std::set<long> keys;
    for (bool more = cursor.hasRecord(); more; more = cursor.next()) {
        const QDate day = platform::strToDate(cursor.fieldText(store::field::Data), formats);
        const QString time = cursor.fieldText(store::field::Hora);
        keys.insert(QDate(2000, 1, 1).daysTo(day) * 1440 + time.left(2).toLong() * 60 +
                    time.mid(3, 2).toLong());
    }
    return keys;
}

// One driver process and the lines it wrote before it was killed.
class Driver {
public:
    explicit Driver(const QStringList& args) {
        static const QString program = QCoreApplication::applicationDirPath() + "/crash_driver";
        process_.start(program, args);
    }
    ~Driver() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(30000);
        }
    }

    // Says why not: a driver that ended before its first line tells on stderr.
    testing::AssertionResult waitForLine() {
        if (process_.waitForStarted(30000) && process_.waitForReadyRead(30000))
            return testing::AssertionSuccess();
        process_.waitForFinished(1000);
        return testing::AssertionFailure() << "no line; exit " << process_.exitCode() << ", "
                                           << process_.readAllStandardError().constData();
    }

    // SIGKILL; the lines written until then. Fails the test when the driver
    // stopped on its own, as it does on an error (a busy table past its wait).
    QList<QByteArray> kill() {
        const bool running = process_.state() == QProcess::Running;
        process_.kill();
        process_.waitForFinished(30000);
        EXPECT_TRUE(running) << process_.readAllStandardError().constData();
        QList<QByteArray> lines = process_.readAllStandardOutput().split('\n');
        if (!lines.isEmpty() && lines.back().isEmpty())
            lines.pop_back();
        return lines;
    }

private:
    QProcess process_;
};

long number(const QByteArray& line) {
    return line.mid(2).toLong();
}

TEST(CrashSafety, KilledSaversAmongAWriterAndAReaderLoseNoAcknowledgedSave) {
    ASSERT_TRUE(QFileInfo(QCoreApplication::applicationDirPath() + "/crash_driver").isExecutable());
    QTemporaryDir dir;
    store::createCompromissoTable(dir.path());
    QRandomGenerator random(20261214);
    std::set<long> acknowledged;
    std::vector<long> batches; // the first number of every batch begun
    long highestRead = 0;
    int killedMidSave = 0, reads = 0, writers = 0;

    // The reader runs through the whole loop; the writer is killed and started
    // again every few rounds, on numbers of its own.
    Driver reader({"read", dir.path()});
    ASSERT_TRUE(reader.waitForLine());
    std::unique_ptr<Driver> writer;
    auto takeWriter = [&] {
        for (const QByteArray& line : writer->kill()) {
            if (line.startsWith("a "))
                acknowledged.insert(number(line));
            else if (line.startsWith("b "))
                batches.push_back(number(line));
        }
        writer.reset();
    };

    int rounds = 0;
    for (; killedMidSave < kKillsInsideASave && rounds < kMostRounds; ++rounds) {
        const int round = rounds;
        if (!writer) {
            writer = std::make_unique<Driver>(QStringList{
                "write", dir.path(), QString::number((kMostRounds + writers++) * kKeysPerRound)});
            ASSERT_TRUE(writer->waitForLine());
        }
        Driver saver({"save", dir.path(), QString::number(round * kKeysPerRound)});
        // Kill among the saves, not during start-up: wait for the first line.
        ASSERT_TRUE(saver.waitForLine());
        QThread::usleep(random.bounded(0, 20000));
        const QList<QByteArray> saved = saver.kill();
        if (round % kRoundsPerWriter == kRoundsPerWriter - 1) {
            QThread::usleep(random.bounded(0, 5000));
            takeWriter();
        }
        for (const QByteArray& line : saved)
            if (line.startsWith("a "))
                acknowledged.insert(number(line));
        // Mid-save: the save had begun and post had not yet returned.
        if (!saved.isEmpty() && saved.back().startsWith("b "))
            ++killedMidSave;
    }
    if (writer)
        takeWriter();
    for (const QByteArray& line : reader.kill()) {
        const long count = number(line);
        ASSERT_GE(count, highestRead) << "a reader saw saves vanish";
        highestRead = count;
        ++reads;
    }

    EXPECT_TRUE(db::checkTableFile(store::compromissoTable(), dir.path()).isEmpty());
    const std::set<long> stored = storedKeys(dir.path());
    for (long key : acknowledged)
        ASSERT_TRUE(stored.count(key)) << "acknowledged save " << key << " was lost";
    for (long n : batches) {
        const size_t landed = stored.count(n) + stored.count(n + 1) + stored.count(n + 2);
        EXPECT_TRUE(landed == 0 || landed == 3) << "batch " << n << " landed in part";
    }
    // How much was tried is reported, not judged: a busy machine makes fewer
    // kills land inside a save, which only takes more rounds.
    std::printf("%zu saves acknowledged, %d of %d kills inside a save, %zu batches by %d "
                "writers, %d reads\n",
                acknowledged.size(), killedMidSave, rounds, batches.size(), writers, reads);
}

} // namespace
} // namespace lembrix
