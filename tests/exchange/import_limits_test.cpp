// Import and export at their limits: rules that repeat without end, CSV as
// other programs write it, and the mistakes a user makes on the command line.
#include "exchange_fixture.h"

namespace lembrix::test {

namespace {

// Such an event is reported with its line and skipped, in bounded time; the
// rest of the calendar still imports.
TEST_F(ExchangeTest, ARuleThatRepeatsTooOftenIsSkippedWithItsLine) {
    // An ordinary event inside each window, which imports beside the skipped one.
    const QDate soon = QDate::currentDate().addDays(30);
    const struct {
        const char* name;
        QStringList event;
        QStringList window;
        QDate other;
    } cases[] = {
        // Every minute over the default twelve months: half a million occurrences.
        {"every minute", event(":20240101T000000", "Minuto", {"RRULE:FREQ=MINUTELY"}), {}, soon},
        // A count from long ago: it is followed from the start, second by second,
        // through 25 years to reach the window.
        {"every second, counted, from long ago",
         event(":19990101T000000", "Contado", {"RRULE:FREQ=SECONDLY;COUNT=2000000000"}),
         {"--from", "1/3/2024", "--to", "2/3/2024"},
         QDate(2024, 3, 2)},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString table = QString("table%1").arg(n++);
        ASSERT_EQ(makeTable(table), 0);
        fill({{"5/3/2024", "09:30", "Dentista"}}, table);
        const QString otherStart = ":" + c.other.toString("yyyyMMdd") + "T100000";
        write("many.ics", ics(calendar(c.event + event(otherStart, "Revisão"))));
        const ToolRun r = runTool(QStringList{"import", dir(table), path("many.ics")} + c.window);
        const QString said = r.out + r.err;
        EXPECT_EQ(r.code, 0) << said.left(300).toStdString();
        EXPECT_TRUE(said.contains("line 4: the event")) << said.toStdString();
        EXPECT_TRUE(said.contains("repeats")) << said.toStdString();
        EXPECT_TRUE(said.contains("skipped")) << said.toStdString();
        const QString other = c.other.toString("d/M/yyyy") + " 10:00 Revisão";
        EXPECT_EQ(listed(table).size(), 2);
        EXPECT_TRUE(listed(table).contains(other)) << listed(table).join('|').toStdString();
    }
}

// Two rules each below the bound of one event, together far past what a
// calendar holds: the file is refused whole, the table left as it was.
TEST_F(ExchangeTest, AFileThatGivesTooManyAppointmentsInAllIsRefused) {
    fill({{"5/3/2024", "09:30", "Dentista"}});
    write("two.ics",
          ics(calendar(event(":20240101T000000", "A", {"RRULE:FREQ=MINUTELY;INTERVAL=6"}) +
                       event(":20240101T000300", "B", {"RRULE:FREQ=MINUTELY;INTERVAL=6"}))));
    const ToolRun r = runTool({"import", dir(), path("two.ics")});
    EXPECT_NE(r.code, 0);
    EXPECT_TRUE(r.err.contains("gives more than 100000 appointments")) << r.err.toStdString();
    EXPECT_EQ(listed(), QStringList({"5/3/2024 09:30 Dentista"}));
}

// A rule from long ago that repeats every second, over a short window: one
// appointment in each minute of the window, found without going through the years.
TEST_F(ExchangeTest, EverySecondFromLongAgoGivesEachMinuteOfTheWindow) {
    write("s.ics", ics(calendar(event(":19990101T000000", "Pulso", {"RRULE:FREQ=SECONDLY"}))));
    const ToolRun r =
        runTool({"import", dir(), path("s.ics"), "--from", "5/3/2024", "--to", "5/3/2024"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QStringList rows = listed();
    ASSERT_EQ(rows.size(), 24 * 60);
    EXPECT_EQ(rows.first(), "5/3/2024 00:00 Pulso");
    EXPECT_EQ(rows[61], "5/3/2024 01:01 Pulso");
    EXPECT_EQ(rows.last(), "5/3/2024 23:59 Pulso");
}

TEST_F(ExchangeTest, CsvFromOtherProgramsWithMarkCrLfAndBlankLines) {
    const QString longText = QString("Consulta médica ").repeated(10); // 160 characters
    write("o.csv", "\xEF\xBB\xBF"
                   "data;hora;descricao\r\n"
                   "\r\n"
                   "5/3/2024;09:00;Café\r\n"
                   "   \r\n"
                   "6/3/2024;10:00;\"Texto; com \"\"aspas\"\"\"\r\n"
                   "7/3/2024;11:00;" +
                       longText.toUtf8() + "\r\n\r\n");
    const ToolRun r = runTool({"import-csv", dir(), path("o.csv")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(listed(), QStringList({"5/3/2024 09:00 Café", "6/3/2024 10:00 Texto; com \"aspas\"",
                                     "7/3/2024 11:00 " + longText.left(100)}));
    EXPECT_TRUE(
        r.out.contains(path("o.csv") + ": line 6: the description is cut to 100 characters"))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("imported 3 appointments")) << r.out.toStdString();
}

TEST_F(ExchangeTest, BadOptionsShowTheUsageAndChangeNothing) {
    write("e.ics", ics(calendar(event(":20240310T080000", "Bom"))));
    write("e.csv", "data;hora;descricao\n10/3/2024;08:00;Bom\n");
    fill({{"5/3/2024", "09:30", "Dentista"}});
    const struct {
        QStringList args;
        const char* said;
    } cases[] = {
        {{"import", "e.ics", "--from", "31/2/2024"}, "'31/2/2024' is not a day"},
        {{"import", "e.ics", "--to", "2024-13-01"}, "'2024-13-01' is not a day"},
        {{"import", "e.ics", "--from", "amanhã"}, "'amanhã' is not a day"},
        {{"import", "e.ics", "--from"}, "--from needs a day"},
        {{"import", "e.ics", "--from", "2/1/2024", "--to", "1/1/2024"}, "--from comes after --to"},
        {{"import", "e.ics", "--desde", "1/1/2024"}, "unknown option --desde"},
        {{"export", "out.ics", "--to", "1/1/20245"}, "'1/1/20245' is not a day"},
        {{"export-csv", "out.csv", "--from", "2024-03-05", "--to", "2024-03-04"},
         "--from comes after --to"},
        {{"import-csv", "e.csv", "--from", "1/1/2024"}, "import-csv takes no options"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        QStringList args = c.args;
        args.insert(1, dir());
        args[2] = path(args[2]);
        const ToolRun r = runTool(args);
        EXPECT_EQ(r.code, 2);
        EXPECT_TRUE(r.err.startsWith(QString("lembrix-db: ") + c.said)) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("usage")) << r.err.toStdString();
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(listed(), QStringList({"5/3/2024 09:30 Dentista"}));
    }
    EXPECT_FALSE(QFile::exists(path("out.ics")));
    EXPECT_FALSE(QFile::exists(path("out.csv")));
}

TEST_F(ExchangeTest, AnExportThatCannotBeWrittenSaysWhereAndLeavesNothing) {
    fill({{"5/3/2024", "09:30", "Dentista"}});
    write("plain", "um arquivo");
    ASSERT_TRUE(QDir(tmp.path()).mkdir("pasta"));
    const QString targets[] = {
        path("absent/out.ics"), // no such directory
        path("plain/out.ics"),  // a file where the directory should be
        path("pasta"),          // a directory where the file should be
    };
    for (const char* command : {"export", "export-csv"})
        for (const QString& target : targets) {
            SCOPED_TRACE(std::string(command) + " " + target.toStdString());
            const ToolRun r = runTool({command, dir(), target});
            EXPECT_EQ(r.code, 1);
            EXPECT_TRUE(r.err.startsWith("lembrix-db: " + target)) << r.err.toStdString();
            EXPECT_FALSE(r.out.contains("exported")) << r.out.toStdString();
        }
    EXPECT_FALSE(QFileInfo::exists(path("absent")));
    EXPECT_EQ(read("plain"), "um arquivo");
    EXPECT_TRUE(QFileInfo(path("pasta")).isDir());
    EXPECT_TRUE(QDir(path("pasta")).isEmpty());
    EXPECT_EQ(listed(), QStringList({"5/3/2024 09:30 Dentista"}));
}

} // namespace

} // namespace lembrix::test
