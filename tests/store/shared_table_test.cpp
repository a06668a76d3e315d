// The table shared with other programs while this one holds both its cursors
// open, as the main window does: lembrix-db lists, checks and imports in
// between, and every save of either side stays in the file.
#include "store_fixture.h"

#include <QFile>
#include <QProcess>
#include <sqlite3.h>

namespace lembrix::test {

namespace {

struct ToolRun {
    int code;
    QString out, err;
};

ToolRun tool(const QStringList& args) {
    QProcess p;
    p.start(qEnvironmentVariable("LEMBRIX_DB_TOOL"), args);
    EXPECT_TRUE(p.waitForFinished(30000));
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

class SharedTableTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        ASSERT_FALSE(qEnvironmentVariable("LEMBRIX_DB_TOOL").isEmpty());
        // Opened in the main window's order: the day cursor, then the alarm cursor.
        table = dayCursor();
        tableAlarm = alarmCursor();
    }

    // What another process sees: lembrix-db list, one line per appointment.
    QStringList listed() {
        const ToolRun r = tool({"list", tmp.path()});
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        return r.out.split('\n', Qt::SkipEmptyParts);
    }

    QString file(const char* suffix = "") const { return tmp.path() + "/lembrix.db" + suffix; }

    std::unique_ptr<Cursor> table, tableAlarm;
};

TEST_F(SharedTableTest, SavesMadeAfterAnotherProgramReadTheTableReachTheFile) {
    add(*table, "5/3/2024", "09:00", "Primeiro");
    EXPECT_EQ(listed(), QStringList{"5/3/2024 09:00 Primeiro"});
    EXPECT_EQ(tool({"check", tmp.path()}).code, 0);

    add(*table, "5/3/2024", "10:00", "Segundo");
    add(*table, "5/3/2024", "11:00", "Terceiro");
    // The write-ahead log that holds the two saves is still where others look.
    EXPECT_TRUE(QFile::exists(file("-wal")));
    EXPECT_TRUE(QFile::exists(file("-shm")));
    EXPECT_EQ(listed(), QStringList({"5/3/2024 09:00 Primeiro", "5/3/2024 10:00 Segundo",
                                     "5/3/2024 11:00 Terceiro"}));
}

TEST_F(SharedTableTest, AnImportWhileTheCursorsAreOpenSurvivesTheirClose) {
    add(*table, "5/3/2024", "09:00", "Primeiro");
    EXPECT_EQ(listed().size(), 1);
    QFile csv(tmp.path() + "/novo.csv");
    ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
    csv.write("data;hora;descricao\n5/3/2024;14:30;Importado\n");
    csv.close();
    const ToolRun imported = tool({"import-csv", tmp.path(), csv.fileName()});
    ASSERT_EQ(imported.code, 0) << imported.err.toStdString();
    add(*table, "5/3/2024", "16:00", "Depois");

    // The program ends normally: its connections close, the last one checkpoints.
    tableAlarm.reset();
    table.reset();
    EXPECT_EQ(listed(), QStringList({"5/3/2024 09:00 Primeiro", "5/3/2024 14:30 Importado",
                                     "5/3/2024 16:00 Depois"}));
    EXPECT_EQ(tool({"check", tmp.path()}).code, 0);
}

TEST_F(SharedTableTest, AWriterThatFindsTheTableBusyWaitsThenFailsAndStoresNothingHalf) {
    add(*table, "5/3/2024", "09:00", "Primeiro");
    QFile csv(tmp.path() + "/novo.csv");
    ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
    csv.write("data;hora;descricao\n5/3/2024;14:30;Importado\n5/3/2024;15:30;Outro\n");
    csv.close();

    // Another program in the middle of a long transaction.
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(file()).constData(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

    const ToolRun imported = tool({"import-csv", tmp.path(), csv.fileName()});
    EXPECT_EQ(imported.code, 1);
    EXPECT_TRUE(imported.err.contains("locked by another program")) << imported.err.toStdString();
    table->insert();
    table->setFieldText(field::Data, "5/3/2024");
    table->setFieldText(field::DataKey, "5/3/2024");
    table->setFieldText(field::Hora, "10:00");
    try {
        table->post();
        ADD_FAILURE() << "posted into a table another program holds";
    } catch (const EngineError& e) {
        EXPECT_TRUE(e.message().contains("locked by another program")) << e.message().toStdString();
    }
    EXPECT_EQ(table->state(), Cursor::State::Inserting); // the record waits to be posted again

    sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    EXPECT_EQ(listed(), QStringList{"5/3/2024 09:00 Primeiro"});
    table->post();
    ASSERT_EQ(tool({"import-csv", tmp.path(), csv.fileName()}).code, 0);
    EXPECT_EQ(listed(), QStringList({"5/3/2024 09:00 Primeiro", "5/3/2024 10:00 ",
                                     "5/3/2024 14:30 Importado", "5/3/2024 15:30 Outro"}));
}

// The program's cursors read what another program stored once they read the
// file again, and the day cursor can tell that it should.
TEST_F(SharedTableTest, TheDayCursorNoticesAndRereadsAnotherProgramsSaves) {
    add(*table, "5/3/2024", "16:00", "Depois");
    EXPECT_FALSE(table->changedElsewhere());
    QFile csv(tmp.path() + "/novo.csv");
    ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
    csv.write("data;hora;descricao\n5/3/2024;14:30;Importado\n");
    csv.close();
    ASSERT_EQ(tool({"import-csv", tmp.path(), csv.fileName()}).code, 0);

    EXPECT_TRUE(table->changedElsewhere());
    EXPECT_FALSE(table->changedElsewhere()); // once per change
    EXPECT_EQ(hours(*table), QStringList{"16:00"});
    EXPECT_TRUE(table->reread());
    EXPECT_EQ(hours(*table), QStringList({"14:30", "16:00"}));
    EXPECT_EQ(table->fieldText(field::Hora), "16:00"); // still on the same record

    // Not while a record is pending: what the user typed stays.
    table->edit();
    table->setFieldText(field::Descricao, "Mudado");
    EXPECT_FALSE(table->reread());
    EXPECT_EQ(table->state(), Cursor::State::Editing);
    EXPECT_EQ(table->fieldText(field::Descricao), "Mudado");
}

} // namespace

} // namespace lembrix::test
