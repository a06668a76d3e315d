// The table's side of a sync run on a real table file: the batch reaches the
// file whole at its commit or not at all, and a table that moved since the
// plan was made is left alone.
#include "platform/errors.h"
#include "store/compromisso_table.h"
#include "sync/agenda_table.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace lembrix::test {

namespace {

using sync::Key;
using Rows = std::map<Key, QString>;

const platform::FormatSettings& formats() {
    static const platform::FormatSettings fs = platform::FormatSettings::brazilianPortuguese();
    return fs;
}

Key key(int day, const char* hora) {
    return {QDate(2027, 3, day).toJulianDay(), QString::fromLatin1(hora)};
}

// The sync state in memory: only what was committed counts.
class Recorded : public sync::Progress {
public:
    sync::Base committed, working;
    void begin() override { working = committed; }
    void commit() override { committed = working; }
    void putEvent(const QString& path, const sync::EventState& e) override {
        working.events[path] = e;
    }
    void dropEvent(const QString& path) override { working.events.erase(path); }
    void putLink(const Key& k, const sync::Link& link) override { working.links[k] = link; }
    void setPending(const QString&, bool) override {}
    void setJournal(const std::map<Key, sync::Journaled>& journal) override {
        working.journal = journal;
    }
    void setSent(const QString&, const std::optional<std::pair<Key, QString>>&) override {}
};

class SyncTable : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        store::createCompromissoTable(tmp.path());
    }

    // What another program reading the file sees.
    Rows stored() { return sync::AgendaTable(tmp.path(), formats()).rows(); }

    // A row written as another program writes it, outside this process's cursors.
    void sql(const QString& statement) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QDir(tmp.path()).filePath("lembrix.db").toUtf8().constData(), &db),
                  SQLITE_OK);
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(db, statement.toUtf8().constData(), nullptr, nullptr, &error),
                  SQLITE_OK)
            << (error ? error : "");
        sqlite3_free(error);
        sqlite3_close(db);
    }

    QTemporaryDir tmp;
};

TEST_F(SyncTable, ABatchReachesTheFileWholeAtItsCommitOrNotAtAll) {
    sync::AgendaTable table(tmp.path(), formats());
    table.begin();
    table.put(key(5, "09:00"), "Dentista");
    table.put(key(6, "10:30"), "Reunião");
    EXPECT_EQ(table.rows().size(), 2u) << "the batch sees its own writes";
    EXPECT_EQ(stored(), Rows{}) << "nothing reaches the file before the commit";
    table.rollback();
    EXPECT_EQ(table.rows(), Rows{});
    EXPECT_EQ(stored(), Rows{});

    table.begin();
    table.put(key(5, "09:00"), "Dentista");
    table.put(key(6, "10:30"), "Reunião");
    table.commit();
    EXPECT_EQ(stored(), (Rows{{key(5, "09:00"), "Dentista"}, {key(6, "10:30"), "Reunião"}}));

    // A put on a taken key replaces its description; removing an empty key does nothing.
    table.begin();
    table.put(key(5, "09:00"), "Dentista (Dra. Ana)");
    table.remove(key(6, "10:30"));
    table.remove(key(7, "08:00"));
    table.commit();
    EXPECT_EQ(stored(), (Rows{{key(5, "09:00"), "Dentista (Dra. Ana)"}}));

    // The row is stored as the program stores it: the day's text d/m/yyyy.
    const auto all = store::Agenda(tmp.path(), formats()).all();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].data, QStringLiteral("5/3/2027"));
    EXPECT_EQ(all[0].slot.hora, QStringLiteral("09:00"));
}

TEST_F(SyncTable, AHoraStoredInAnotherFormIsItsOwnKey) {
    // Another program's "08:00:30" is not the sync's "08:00": each keeps its row.
    sql(QStringLiteral("INSERT INTO Compromisso VALUES ('5/3/2027', '08:00:30', 'Outro', %1)")
            .arg(key(5, "").first));
    sync::AgendaTable table(tmp.path(), formats());
    table.begin();
    table.put(key(5, "08:00"), "Daqui");
    table.commit();
    EXPECT_EQ(stored(), (Rows{{key(5, "08:00"), "Daqui"}, {key(5, "08:00:30"), "Outro"}}));
    table.begin();
    table.remove(key(5, "08:00"));
    table.commit();
    EXPECT_EQ(stored(), (Rows{{key(5, "08:00:30"), "Outro"}}));
}

TEST_F(SyncTable, ADayKeyThatIsNoDayStopsTheReadNamingIt) {
    sql(QStringLiteral("INSERT INTO Compromisso VALUES ('5/3/2027', '09:00', 'Estranho', 'abc')"));
    try {
        stored();
        FAIL() << "a row without a day was read";
    } catch (const ConversionError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("'abc' is not a valid date"));
    }
}

TEST_F(SyncTable, ATableThatMovedSinceThePlanIsLeftAloneAndNothingRecorded) {
    sync::AgendaTable table(tmp.path(), formats());
    const Rows planned = table.rows();
    sync::Plan plan;
    plan.table[key(5, "09:00")] = QStringLiteral("Do telefone");
    plan.agreed[QStringLiteral("/cal/a.ics")] = {sync::EventState{"\"1\"", "data"}, {}};
    Recorded state;
    QStringList notes;
    sync::Applier applier(state, notes);

    // The person saves meanwhile.
    sql(QStringLiteral("INSERT INTO Compromisso VALUES ('6/3/2027', '10:00', 'Salvo agora', %1)")
            .arg(key(6, "").first));
    EXPECT_FALSE(applier.toTable(plan, planned, table));
    EXPECT_EQ(stored(), (Rows{{key(6, "10:00"), "Salvo agora"}}));
    EXPECT_TRUE(state.committed.events.empty());
    EXPECT_TRUE(state.committed.journal.empty());

    // Planned again from what the table holds now, it goes through and its
    // journal is cleared once the table has it.
    EXPECT_TRUE(applier.toTable(plan, table.rows(), table));
    EXPECT_EQ(stored(), (Rows{{key(5, "09:00"), "Do telefone"}, {key(6, "10:00"), "Salvo agora"}}));
    EXPECT_EQ(state.committed.events.count(QStringLiteral("/cal/a.ics")), 1u);
    EXPECT_TRUE(state.committed.journal.empty());
    EXPECT_EQ(applier.table.added, 1);
}

} // namespace

} // namespace lembrix::test
