// lembrix-db, run as the user would run it.
#include "store_fixture.h"
#include "support/tool_run.h"

#include <QFile>

namespace lembrix::test {

namespace {

ToolRun tool(const QStringList& args) {
    return runProgram(dbTool(), args);
}

class ToolTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(tmp.isValid()); }
    // The path where the tool keeps its table in tmp, so that tests can read or replace the file
    // behind the tool's back.
    QString file() const { return tmp.path() + "/lembrix.db"; }
    QTemporaryDir tmp;
};

// The first create must give a table that checks clean and lists nothing. The second must fail and
// leave the file byte for byte as it was.
TEST_F(ToolTest, CreatesAnEmptyTableOnceAndChecksIt) {
    const ToolRun created = tool({"create", tmp.path()});
    EXPECT_EQ(created.code, 0) << created.err.toStdString();
    ToolRun checked = tool({"check", tmp.path()});
    EXPECT_EQ(checked.code, 0) << checked.out.toStdString();
    const ToolRun listed = tool({"list", tmp.path()});
    EXPECT_EQ(listed.code, 0) << listed.err.toStdString();
    EXPECT_EQ(listed.out, "");

    QFile f(file());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // Closed here because a QFile that is still open refuses the second open below.
    f.close();
    const ToolRun again = tool({"create", tmp.path()});
    EXPECT_NE(again.code, 0);
    EXPECT_TRUE(again.err.contains("already exists")) << again.err.toStdString();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), bytes);
}

TEST_F(ToolTest, RefusesMissingDirectoriesAndForeignFiles) {
    const ToolRun missing = tool({"create", tmp.path() + "/absent"});
    EXPECT_NE(missing.code, 0);
    EXPECT_TRUE(missing.err.contains(tmp.path() + "/absent")) << missing.err.toStdString();
    // A refused create must not make the directory as a side effect.
    EXPECT_FALSE(QFile::exists(tmp.path() + "/absent"));

    QFile f(file());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a table at all, just some text that is long enough to be a header..........");
    f.close();
    // Both commands must answer a foreign file with exit code 1 and its path. Code 2 is the answer
    // to wrong arguments, tested below.
    for (const char* command : {"check", "list"}) {
        const ToolRun r = tool({command, tmp.path()});
        EXPECT_EQ(r.code, 1) << command;
        EXPECT_TRUE(r.err.contains(file())) << r.err.toStdString();
    }
}

TEST_F(ToolTest, ListsAppointmentsInKeyOrder) {
    ASSERT_EQ(tool({"create", tmp.path()}).code, 0);
    {
        // The cursor lives in its own block, so it is gone before the tool opens the same file.
        db::Cursor table(store::compromissoTable(),
                         platform::FormatSettings::brazilianPortuguese());
        table.setDirectory(tmp.path());
        table.open();
        // Inserted out of order on purpose: the listing must put February before March, and 09:05
        // before 14:30 within the same day.
        addRecord(table, "5/3/2024", "14:30", "Dentista às 14:30 ☺");
        addRecord(table, "10/2/2024", "08:00", "Antes");
        addRecord(table, "5/3/2024", "09:05", "Café");
    }
    const ToolRun r = tool({"list", tmp.path()});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    // The whole output is compared, so a stray line, a missing final newline or a damaged accent
    // fails the test.
    EXPECT_EQ(r.out,
              "10/2/2024 08:00 Antes\n5/3/2024 09:05 Café\n5/3/2024 14:30 Dentista às 14:30 ☺\n");
}

TEST_F(ToolTest, BadArgumentsShowTheUsage) {
    // The cases are no command at all, a command without its directory, an unknown command and one
    // argument too many.
    for (const QStringList& args :
         {QStringList{}, QStringList{"create"}, QStringList{"drop", tmp.path()},
          QStringList{"list", tmp.path(), "extra"}}) {
        const ToolRun r = tool(args);
        EXPECT_EQ(r.code, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains("usage")) << r.err.toStdString();
    }
}

} // namespace

} // namespace lembrix::test
