// Power cuts at random moments of saves made through the program's two cursors:
// after each, the table opens, passes SQLite's integrity check and holds every
// save that post acknowledged before the cut.
#include "crash/power_cut_vfs.h"
#include "platform/db/table_check.h"
#include "store/store_fixture.h"

#include <QRandomGenerator>
#include <map>

namespace lembrix::test {

namespace {

constexpr int kRounds = 500;

// What the table must hold: per day and time, the description acknowledged,
// plus the one change in flight at the cut, which may or may not have landed.
struct Expected {
    std::map<QString, QString> acknowledged;
    std::optional<std::pair<QString, QString>> inFlight;
};

std::map<QString, QString> stored(const QString& dir) {
    Cursor cursor(store::compromissoTable(), platform::FormatSettings::brazilianPortuguese());
    cursor.setDirectory(dir);
    cursor.open();
    std::map<QString, QString> rows;
    for (bool more = cursor.hasRecord(); more; more = cursor.next())
        rows[cursor.fieldText(field::Data) + ' ' + cursor.fieldText(field::Hora)] =
            cursor.fieldText(field::Descricao);
    return rows;
}

class PowerCutTest : public StoreTest {
protected:
    // One round: the cursors open, saves and edits on one day, the cursors
    // close (the last one checkpoints). Stops at the first failure: the cut.
    // Returns whether the cut fell before the close.
    bool saveUntilCut(int round, QRandomGenerator& random, Expected& expected) {
        const QDate day = QDate(2030, 1, 1).addDays(round);
        selecionado = QStringLiteral("%1/%2/%3").arg(day.day()).arg(day.month()).arg(day.year());
        std::unique_ptr<Cursor> table, tableAlarm;
        try {
            table = dayCursor();
            tableAlarm = alarmCursor();
            // As the program does after every post: the alarm cursor searches again.
            table->afterPost = [&] { nearest(*tableAlarm, selecionado, "00:00:00"); };
            const int saves = random.bounded(1, 9);
            for (int i = 0; i < saves; ++i) {
                const bool edit = table->rowCount() > 0 && random.bounded(4) == 0;
                const QString description =
                    QStringLiteral("%1 %2-%3 ")
                        .arg(edit ? "Alterado" : "Compromisso")
                        .arg(round)
                        .arg(i)
                        .leftJustified(20 + random.bounded(80), QChar(u'ç'));
                QString key;
                if (edit) {
                    table->moveTo(random.bounded(table->rowCount()));
                    key = selecionado + ' ' + table->fieldText(field::Hora);
                    expected.inFlight = {{key, description}};
                    table->edit();
                    table->setFieldText(field::Descricao, description);
                    table->post();
                } else {
                    const QString hora = QStringLiteral("%1:%2")
                                             .arg(i * 2, 2, 10, QChar('0'))
                                             .arg(random.bounded(60), 2, 10, QChar('0'));
                    key = selecionado + ' ' + hora;
                    expected.inFlight = {{key, description}};
                    add(*table, selecionado, hora, description);
                }
                expected.acknowledged[key] = description;
                expected.inFlight.reset();
            }
        } catch (const Error&) {
            return true;
        }
        return false;
    }

    void verify(const Expected& expected, int round) {
        SCOPED_TRACE(::testing::Message() << "round " << round);
        QStringList problems;
        ASSERT_NO_THROW(problems = db::checkTableFile(store::compromissoTable(), tmp.path()));
        ASSERT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
        const std::map<QString, QString> rows = stored(tmp.path());
        for (const auto& [key, description] : expected.acknowledged) {
            const auto found = rows.find(key);
            ASSERT_TRUE(found != rows.end())
                << "acknowledged save " << key.toStdString() << " lost";
            const bool flying = expected.inFlight && expected.inFlight->first == key &&
                                expected.inFlight->second == found->second;
            ASSERT_TRUE(found->second == description || flying)
                << key.toStdString() << " holds " << found->second.toStdString();
        }
        for (const auto& [key, description] : rows)
            ASSERT_TRUE(expected.acknowledged.count(key) ||
                        (expected.inFlight && expected.inFlight->first == key))
                << "stored " << key.toStdString() << " that nobody saved";
    }
};

TEST_F(PowerCutTest, EveryAcknowledgedSaveOutlivesACutAndTheTableStaysSound) {
    PowerCutVfs vfs;
    QRandomGenerator random(20261214);
    Expected expected;
    int cutsInSaves = 0, cutsInClose = 0, torn = 0;
    for (int round = 0; round < kRounds; ++round) {
        // About as many operations as a round of saves and its close makes.
        vfs.arm(random.bounded(1, 40));
        const bool inSaves = saveUntilCut(round, random, expected);
        const bool cut = vfs.cut();
        cutsInSaves += inSaves && cut;
        cutsInClose += !inSaves && cut;
        const bool tear = random.bounded(2) == 0;
        torn += cut && tear;
        vfs.powerOff(random, tear);
        verify(expected, round);
        if (HasFatalFailure())
            return;
        // What landed of the change in flight is what the table holds from now on.
        if (expected.inFlight) {
            const auto rows = stored(tmp.path());
            const auto found = rows.find(expected.inFlight->first);
            if (found != rows.end())
                expected.acknowledged[found->first] = found->second;
            expected.inFlight.reset();
        }
    }
    std::printf("power cuts: %d during saves, %d during the close, %d with a torn write; "
                "%zu saves acknowledged\n",
                cutsInSaves, cutsInClose, torn, expected.acknowledged.size());
    // The cuts must fall among the saves and their checkpoints, or this proves nothing.
    EXPECT_GT(cutsInSaves, kRounds / 2);
    EXPECT_GT(cutsInClose, kRounds / 20);
}

} // namespace

} // namespace lembrix::test
