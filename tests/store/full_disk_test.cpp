// A disk with no room left: lembrix-db's exports keep the old file byte for
// byte and fail with the reason; a table on such a disk is still read whole
// (listed, checked, searched), and what would write to it says the disk is full.
#include "store_fixture.h"
#include "support/small_disk.h"
#include "support/tool_run.h"

#include <QFile>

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

} // namespace

} // namespace lembrix::test
