// An imported appointment is like any other: the day view lists it and its alarm fires.
#include "alarm/alarm_fixture.h"
#include "exchange_fixture.h"

#include "platform/ui/db_grid.h"

namespace lembrix::testing {

namespace {

using Imported = AlarmTest;

// Imports a file with the command-line tool, then starts the program on the same table and follows
// the imported appointment through it. The import has to come before startAt(), so that the
// program finds the rows when it opens. The clock starts two seconds before 14:30 and is then
// moved onto it; the next day's event stays out of the grid and becomes the next one announced.
TEST_F(Imported, AnImportedAppointmentShowsOnItsDayAndFires) {
    const QString file = tableDir.filePath("in.ics");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(test::ics(test::calendar(test::event(":20240305T143000", "Dentista importado") +
                                     test::event(":20240306T080000", "Amanhã"))));
    // Closing writes out what is still buffered; the tool, a reader of its own, might otherwise
    // see a shorter file.
    f.close();
    const test::ToolRun r = test::runTool({"import", tableDir.path(), file});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();

    writeSettings("[Config]\nPath=" + tableDir.path().toUtf8() + "\nAlarm=1\nTray=0\n");
    startAt(QTime(14, 29, 58));
    auto* grid = find<platform::DBGrid>("DBGrid1");
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->model()->rowCount(), 1);
    EXPECT_EQ(grid->model()->index(0, 0).data().toString(), "14:30");
    EXPECT_EQ(grid->model()->index(0, 1).data().toString(), "Dentista importado");
    EXPECT_EQ(nextHora(), "14:30");
    tickTo(QTime(14, 30));
    EXPECT_TRUE(dialogShown());
    EXPECT_EQ(mensagem().msgtext->text(), "Dentista importado");
    EXPECT_EQ(nextPop(), "Dia 6/3/2024 às 08:00");
}

} // namespace

} // namespace lembrix::testing
