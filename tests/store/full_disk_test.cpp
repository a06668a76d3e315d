// A disk with no room left: lembrix-db's exports keep the old file byte for
// byte and fail with the reason; a table on such a disk is still read whole
// (listed, checked, searched), and what would write to it says the disk is full.
#include "store_fixture.h"
#include "support/small_disk.h"
#include "support/tool_run.h"

#include <QFile>
#include <QFileInfo>
#include <functional>
#include <memory>

namespace lembrix::test {

namespace {

ToolRun tool(const QStringList& args) {
    return runProgram(dbTool(), args);
}

QByteArray bytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void addAppointments(const QString& dir) {
    Cursor table(store::compromissoTable(), platform::FormatSettings::brazilianPortuguese());
    table.setDirectory(dir);
    table.open();
    addRecord(table, "5/3/2024", "14:30", "Dentista");
    addRecord(table, "6/3/2024", "08:00", "Café com a Ana");
}

class ExportToAFullDisk : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tableDir.isValid() && exportDir.isValid());
        store::createCompromissoTable(tableDir.path());
        addAppointments(tableDir.path());
    }
    QTemporaryDir tableDir, exportDir;
};

TEST_F(ExportToAFullDisk, KeepsTheOldFileByteForByteAndFailsSayingWhy) {
    SmallDisk disk(exportDir.path(), 256 << 10);
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a file system here (needs root)";
    for (const char* command : {"export", "export-csv"}) {
        SCOPED_TRACE(command);
        const QString file = exportDir.filePath(QString("agenda-%1").arg(command));
        const QByteArray old = "data;hora;descricao\r\n1/1/2024;09:00;o que já estava aqui\r\n";
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(old);
        }
        disk.fill();
        const ToolRun r = tool({command, tableDir.path(), file});
        EXPECT_NE(r.code, 0);
        EXPECT_FALSE(r.out.contains("exported")) << r.out.toStdString();
        EXPECT_TRUE(r.err.contains(file)) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("the disk is full")) << r.err.toStdString();
        EXPECT_EQ(bytes(file), old);
        EXPECT_EQ(QDir(exportDir.path()).entryList(QDir::Files).filter(command),
                  QStringList{QFileInfo(file).fileName()});

        disk.removeFiller();
        const ToolRun again = tool({command, tableDir.path(), file});
        EXPECT_EQ(again.code, 0) << again.err.toStdString();
        EXPECT_TRUE(bytes(file).contains("Dentista"));
    }
}

// The table on a disk of its own, filled after the appointments were stored
// and every connection to them closed: the files SQLite keeps beside a table
// in use are gone, and there is no room to make them again.
class TableOnAFullDisk : public StoreTest {
protected:
    void SetUp() override {
        disk = std::make_unique<SmallDisk>(tmp.path(), 1 << 20);
        if (!disk->mounted())
            GTEST_SKIP() << "cannot mount a file system here (needs root)";
        StoreTest::SetUp();
        addAppointments(tmp.path());
        disk->fill();
    }
    void TearDown() override { disk.reset(); }
    QStringList stored() {
        Cursor other(store::compromissoTable(), fs);
        other.setDirectory(tmp.path());
        other.open();
        return listRecords(other);
    }
    static EngineError::Cause refusal(const std::function<void()>& write) {
        try {
            write();
        } catch (const EngineError& e) {
            EXPECT_TRUE(e.message().contains("the disk is full")) << e.what();
            return e.cause();
        }
        ADD_FAILURE() << "written on a full disk";
        return EngineError::Cause::Other;
    }

    const QStringList kStored{"5/3/2024 14:30 Dentista", "6/3/2024 08:00 Café com a Ana"};
    std::unique_ptr<SmallDisk> disk;
};

TEST_F(TableOnAFullDisk, IsReadWholeAndEveryWriteSaysTheDiskIsFull) {
    auto day = dayCursor();
    auto alarm = alarmCursor();
    EXPECT_EQ(hours(*day), QStringList{"14:30"});
    nearest(*alarm, "6/3/2024", "00:00:00");
    EXPECT_EQ(alarm->fieldText(field::Descricao), "Café com a Ana");
    EXPECT_EQ(listRecords(*alarm), kStored);

    using Cause = EngineError::Cause;
    EXPECT_EQ(refusal([&] { add(*day, "5/3/2024", "16:00", "Reunião"); }), Cause::Full);
    day->cancel();
    EXPECT_EQ(refusal([&] {
                  day->refilter();
                  day->remove();
              }),
              Cause::Full);
    EXPECT_EQ(refusal([&] { db::Batch batch(*alarm); }), Cause::Full);
    EXPECT_EQ(hours(*day), QStringList{"14:30"});
    EXPECT_EQ(stored(), kStored);
}

// Once there is room again, the open cursors see what another program
// stored since, and store as ever, each seeing what the other stored.
TEST_F(TableOnAFullDisk, OnceThereIsRoomAgainSavesWorkAndEveryCursorSeesThem) {
    auto day = dayCursor();
    auto alarm = alarmCursor();
    EXPECT_EQ(refusal([&] { add(*day, "5/3/2024", "16:00", "Reunião"); }),
              EngineError::Cause::Full);
    day->cancel();
    EXPECT_FALSE(day->changedElsewhere());
    disk->removeFiller();

    {
        Cursor other(store::compromissoTable(), fs);
        other.setDirectory(tmp.path());
        other.open();
        add(other, "5/3/2024", "18:00", "Academia");
    }
    EXPECT_TRUE(day->changedElsewhere());
    EXPECT_FALSE(day->changedElsewhere());
    day->reread();
    EXPECT_EQ(hours(*day), (QStringList{"14:30", "18:00"}));

    add(*day, "5/3/2024", "16:00", "Reunião");
    EXPECT_EQ(hours(*day), (QStringList{"14:30", "16:00", "18:00"}));
    nearest(*alarm, "5/3/2024", "15:00:00");
    EXPECT_EQ(alarm->fieldText(field::Descricao), "Reunião");
    EXPECT_EQ(stored().size(), 4);
}

// Room enough for a save, though not for much more: what one cursor stores,
// the other sees (the alarm rings for the appointment just saved).
TEST_F(TableOnAFullDisk, WithRoomForASaveTheOtherCursorSeesWhatWasSaved) {
    auto day = dayCursor();
    auto alarm = alarmCursor();
    const QString filler = tmp.filePath("filler");
    ASSERT_TRUE(QFile::resize(filler, QFileInfo(filler).size() - (96 << 10)));
    add(*day, "5/3/2024", "16:00", "Reunião");
    nearest(*alarm, "5/3/2024", "15:00:00");
    EXPECT_EQ(alarm->fieldText(field::Descricao), "Reunião");
}

// What another program stored while there was still room is read as well,
// not only what the table file held when the disk filled.
TEST_F(TableOnAFullDisk, WhatAnotherProgramHoldsInItsLogIsRead) {
    disk->removeFiller();
    Cursor other(store::compromissoTable(), fs);
    other.setDirectory(tmp.path());
    other.open();
    add(other, "5/3/2024", "18:00", "Academia");
    disk->fill();
    auto day = dayCursor();
    EXPECT_EQ(hours(*day), (QStringList{"14:30", "18:00"}));
    EXPECT_EQ(refusal([&] { add(*day, "5/3/2024", "19:00", "Jantar"); }), EngineError::Cause::Full);
}

TEST_F(TableOnAFullDisk, TheToolListsAndChecksItAndRefusesAnImport) {
    const ToolRun listed = tool({"list", tmp.path()});
    EXPECT_EQ(listed.code, 0) << listed.err.toStdString();
    EXPECT_EQ(listed.out, kStored.join('\n') + '\n');
    const ToolRun checked = tool({"check", tmp.path()});
    EXPECT_EQ(checked.code, 0) << checked.err.toStdString() << checked.out.toStdString();
    EXPECT_TRUE(checked.out.contains("a sound Lembrix table")) << checked.out.toStdString();

    QTemporaryDir elsewhere;
    const QString csv = elsewhere.filePath("novos.csv");
    {
        QFile f(csv);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("data;hora;descricao\n7/3/2024;10:00;Banco\n");
    }
    const ToolRun imported = tool({"import-csv", tmp.path(), csv});
    EXPECT_NE(imported.code, 0);
    EXPECT_TRUE(imported.err.contains("the disk is full")) << imported.err.toStdString();
    disk->removeFiller();
    EXPECT_EQ(stored(), kStored);
}

} // namespace

} // namespace lembrix::test
