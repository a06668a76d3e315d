// Dates at the edges of what the table holds, times that do not exist and
// rows that no file can carry, through lembrix-db as the user runs it.
#include "exchange_fixture.h"
#include "support/bad_tables.h"

namespace lembrix::test {

namespace {

// Every year the window and import-csv take (1 to 9999) goes out as it is and
// comes back the same, through either format.
TEST_F(ExchangeTest, AppointmentsOfAnyYearGoOutAndComeBackTheSame) {
    write("in.csv", "data;hora;descricao\n1/2/3027;10:00;Digitado errado\n1/1/0001;00:00;Início\n"
                    "31/12/9999;23:59;Fim\n5/3/2027;09:05;Hoje\n");
    const ToolRun in = runTool({"import-csv", dir(), path("in.csv")});
    ASSERT_EQ(in.code, 0) << in.err.toStdString();
    const QStringList rows = {"1/1/0001 00:00 Início", "5/3/2027 09:05 Hoje",
                              "1/2/3027 10:00 Digitado errado", "31/12/9999 23:59 Fim"};
    ASSERT_EQ(listed(), rows);

    ASSERT_EQ(runTool({"export", dir(), path("out.ics")}).code, 0);
    const QByteArray ics = read("out.ics");
    for (const char* start : {"DTSTART:30270201T100000\r\n", "DTSTART:00010101T000000\r\n",
                              "DTSTART:99991231T235900\r\n"})
        EXPECT_TRUE(ics.contains(start)) << start << "\n" << ics.toStdString();
    EXPECT_FALSE(ics.contains("00000000T")) << ics.toStdString();

    for (const auto& [out, back, file] :
         {std::array<QString, 3>{"export", "import", "a.ics"},
          std::array<QString, 3>{"export-csv", "import-csv", "a.csv"}}) {
        SCOPED_TRACE(out.toStdString());
        ASSERT_EQ(runTool({out, dir(), path(file)}).code, 0);
        ASSERT_EQ(makeTable("from-" + file), 0);
        const ToolRun r = runTool({back, dir("from-" + file), path(file)});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_EQ(listed("from-" + file), rows);
    }
}

// A start that does not exist is skipped with its line, never stored as
// 30/12/1899 or at midnight; a leap second keeps its minute and its day.
TEST_F(ExchangeTest, ImpossibleStartsAreSkippedWithTheirLine) {
    write("in.ics", ics(calendar(event(":20270230T100000", "Trinta de fevereiro") +
                                 event(":20271301T100000", "Mês treze") +
                                 event(":20270132T100000", "Dia trinta e dois") +
                                 event(":20270201T240000", "Hora vinte e quatro") +
                                 event(":20270201T106100", "Minuto sessenta e um") +
                                 event(":20270201T235960", "Segundo bissexto") +
                                 event(":20270201T090000", "Normal"))));
    const ToolRun r = runTool({"import", dir(), path("in.ics")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(listed(), QStringList({"1/2/2027 09:00 Normal", "1/2/2027 23:59 Segundo bissexto"}));
    const QString first = "line 4: the event \"Trinta de fevereiro\": its DTSTART "
                          "20270230T100000 is no date and time that exists; skipped";
    for (const QString& said :
         {first, QString("line 10: the event \"Mês treze\""), QString("DTSTART 20270132T100000"),
          QString("DTSTART 20270201T240000"), QString("DTSTART 20270201T106100"),
          QString("skipped: 5 events that cannot be used")})
        EXPECT_TRUE(r.out.contains(said)) << said.toStdString() << "\n" << r.out.toStdString();
}

// Blanks around a description are the description's: an .ics round trip
// keeps them.
TEST_F(ExchangeTest, BlanksAroundADescriptionSurviveTheRoundTrip) {
    fill({{"5/3/2027", "09:00", "  Consulta  "}, {"5/3/2027", "10:00", " a, b; c "}});
    ASSERT_EQ(runTool({"export", dir(), path("a.ics")}).code, 0);
    ASSERT_EQ(makeTable("back"), 0);
    ASSERT_EQ(runTool({"import", dir("back"), path("a.ics")}).code, 0);
    EXPECT_EQ(listed("back"), listed());
    EXPECT_EQ(listed("back"),
              QStringList({"5/3/2027 09:00   Consulta  ", "5/3/2027 10:00  a, b; c "}));
}

// check calls sound only a table that export can write whole: a row it cannot
// read, or whose description holds a character no file carries, is named by
// check, and export refuses it, naming it, writing nothing.
TEST_F(ExchangeTest, CheckNamesTheRowsExportCannotCarry) {
    const struct {
        const char* name;
        const char* insert;
        const char* said;
    } cases[] = {
        {"a NUL in the description",
         "INSERT INTO Compromisso VALUES ('5/3/2027', '10:00', 'a' || char(0) || 'b', 2461470)",
         "the appointment 5/3/2027 10:00 \"a b\" holds a control character (U+0000"},
        {"a carriage return",
         "INSERT INTO Compromisso VALUES ('5/3/2027', '10:00', 'a' || char(13) || 'b', 2461470)",
         "(U+000d, character 2 of its description)"},
        {"a time that is no time",
         "INSERT INTO Compromisso VALUES ('5/3/2027', 'xx:00', 'a', 2461470)",
         "the appointment 5/3/2027 xx:00 \"a\" cannot be read: 'xx:00' is not a valid time"},
        {"a day key that is no day",
         "INSERT INTO Compromisso VALUES ('5/3/2027', '10:00', 'a', 'amanhã')",
         "the appointment 5/3/2027 10:00 \"a\" cannot be read:"},
        {"a day past the year 9999",
         "INSERT INTO Compromisso VALUES ('5/3/2027', '10:00', 'a', 99999999)",
         "the appointment 5/3/2027 10:00 \"a\" cannot be read:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString("t-%1").arg(&c - cases);
        ASSERT_EQ(makeTable(name), 0);
        fill({{"4/3/2027", "08:00", "Sã"}}, name);
        execSql(QDir(dir(name)).filePath("lembrix.db"), c.insert);
        const ToolRun checked = runTool({"check", dir(name)});
        EXPECT_EQ(checked.code, 1);
        EXPECT_TRUE(checked.out.contains("the Lembrix table is damaged"))
            << checked.out.toStdString();
        EXPECT_TRUE(checked.out.contains(QString::fromUtf8(c.said))) << checked.out.toStdString();
        EXPECT_FALSE(checked.out.contains("08:00")) << "the sound row is not named";
        for (const char* command : {"export", "export-csv"}) {
            const QString file = path(name + command);
            const ToolRun exported = runTool({command, dir(name), file});
            EXPECT_EQ(exported.code, 1) << command;
            EXPECT_TRUE(exported.err.contains(QString::fromUtf8(c.said)))
                << exported.err.toStdString();
            EXPECT_FALSE(QFile::exists(file)) << command;
        }
    }
    fill({{"4/3/2027", "08:00", "Sã"}});
    const ToolRun sound = runTool({"check", dir()});
    EXPECT_EQ(sound.code, 0);
    EXPECT_TRUE(sound.out.contains("a sound Lembrix table")) << sound.out.toStdString();
}

} // namespace

} // namespace lembrix::test
