// Import: where events land, how repeating ones expand, conflicts, bad files.
#include "exchange_fixture.h"

#include "store/exchange/appointments.h"

#include <QTimeZone>

namespace lembrix::test {

namespace {

// Nine events go in and seven rows come out: the all-day one and the cancelled one leave nothing.
// The tool's zone is UTC-3, so 12:00Z lands at 09:00, and 12:00 in Lisbon, UTC+1 in July, is
// 11:00Z and lands at 08:00. A start without a zone keeps its wall time, its seconds dropped
// rather than rounded: 09:30:59 gives 09:30.
TEST_F(ExchangeTest, EventsLandAtTheLocalMinuteOfTheirStart) {
    const QString longSummary(10000, 'a');
    write("e.ics", ics(calendar(event(":20240305T093059", "Segundos caem") +
                                event(":20240305T120000Z", "Em UTC") +
                                event(";TZID=Europe/Lisbon:20240705T120000", "Em Lisboa no verão") +
                                event(";TZID=Nowhere/Else:20240305T150000", "Zona desconhecida") +
                                event(";VALUE=DATE:20240306", "Dia inteiro") +
                                event(":20240307T080000", "Linha\\nquebrada\\, e vírgula") +
                                event(":20240308T080000", longSummary) +
                                event(":20240309T080000", "Cancelado", {"STATUS:CANCELLED"}) +
                                event(":20240309T090000", ""))));
    // A window far from the events: single events come in all the same.
    const ToolRun r =
        runTool({"import", dir(), path("e.ics"), "--from", "1/1/2030", "--to", "2/1/2030"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // Rows come in order of day and time, not of the file: the event in UTC stands second there
    // and first here. The iCalendar escapes \n and \, are undone, and the line break then becomes
    // a blank.
    EXPECT_EQ(listed(), QStringList({
                            "5/3/2024 09:00 Em UTC",
                            "5/3/2024 09:30 Segundos caem",
                            "5/3/2024 15:00 Zona desconhecida",
                            "7/3/2024 08:00 Linha quebrada, e vírgula",
                            "8/3/2024 08:00 " + QString(100, 'a'),
                            "9/3/2024 09:00 ",
                            "5/7/2024 08:00 Em Lisboa no verão",
                        }));
    // The message names the event by the first 40 characters of its summary and an ellipsis, so
    // even 10000 characters give a short line.
    EXPECT_TRUE(r.out.contains("line 40: the event \"" + QString(40, 'a') +
                               "…\": the description is cut to 100 characters"))
        << r.out.left(300).toStdString();
    // An unknown zone is reported but does not cost the event, whose 15:00 is then read as the
    // tool's own wall time.
    EXPECT_TRUE(r.out.contains("line 22: the time zone Nowhere/Else is not known"))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("imported 7 appointments")) << r.out.toStdString();
}

// A wall time its zone skips is read with the offset in force before the gap,
// one its zone repeats at the first of its two moments, with the system's zone
// of that name or the calendar's own VTIMEZONE alike. The tool's zone is UTC-3.
TEST_F(ExchangeTest, ZonedTimesTheZoneSkipsOrRepeatsLandAtTheirMoment) {
    // This TZID is not an IANA name, so the offsets have to come from the rules given here:
    // forward on the last Sunday of March at 02:00, back on the last Sunday of October at 03:00.
    // In 2027 those days are 28/3 and 31/10.
    const QStringList ownBerlin = {"BEGIN:VTIMEZONE",
                                   "TZID:Hora de Berlim",
                                   "BEGIN:DAYLIGHT",
                                   "TZOFFSETFROM:+0100",
                                   "TZOFFSETTO:+0200",
                                   "DTSTART:19700329T020000",
                                   "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU",
                                   "END:DAYLIGHT",
                                   "BEGIN:STANDARD",
                                   "TZOFFSETFROM:+0200",
                                   "TZOFFSETTO:+0100",
                                   "DTSTART:19701025T030000",
                                   "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU",
                                   "END:STANDARD",
                                   "END:VTIMEZONE"};
    // On 28/3 Berlin goes from 02:00 to 03:00, so 02:15 does not exist; with the +0100 in force
    // before, it is 01:15Z, which is 22:15 of the day before in UTC-3. On 31/10 02:30 comes twice,
    // and the first time is still at +0200: 00:30Z, or 21:30 the day before. New York's 02:30 at
    // -0500 is 07:30Z, or 04:30.
    write("z.ics",
          ics(calendar(ownBerlin + event(";TZID=Europe/Berlin:20270328T021500", "Berlim pulada") +
                       event(";TZID=Hora de Berlim:20270328T024500", "Berlim própria pulada") +
                       event(";TZID=America/New_York:20270314T023000", "Nova York pulada") +
                       event(";TZID=Europe/Berlin:20271031T023000", "Berlim repetida") +
                       event(";TZID=Hora de Berlim:20271031T021000", "Berlim própria repetida") +
                       event(";TZID=Europe/Berlin:20270328T013000", "Berlim antes"))));
    const ToolRun r = runTool({"import", dir(), path("z.ics")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // A wrong choice of offset shows in these rows. With the one after the gap, "Berlim pulada"
    // would be 00:15Z and land at 21:15, ahead of "Berlim antes"; at the second of its two
    // moments, "Berlim repetida" would land at 22:30.
    EXPECT_EQ(listed(), QStringList({
                            "14/3/2027 04:30 Nova York pulada", // 07:30Z
                            "27/3/2027 21:30 Berlim antes",     // 00:30Z
                            "27/3/2027 22:15 Berlim pulada",    // 01:15Z
                            "27/3/2027 22:45 Berlim própria pulada",
                            "30/10/2027 21:10 Berlim própria repetida", // 00:10Z
                            "30/10/2027 21:30 Berlim repetida",         // 00:30Z
                        }));
}

// The window picks from a series without restarting it. COUNT=6 counts from 28/3, so four
// occurrences are used up in March and only those of 1/4 and 2/4 are left; 13:30Z is 10:30 for the
// tool.
TEST_F(ExchangeTest, RepeatingEventsExpandOverTheWindow) {
    // The Mondays of April 2024 are 1, 8, 15, 22 and 29. EXDATE takes out the 15th, RDATE adds the
    // 18th, and the moved occurrence stands in for the 22nd. To do so it must carry the UID of the
    // series and, as RECURRENCE-ID, the start it replaces; otherwise it would be an event of its
    // own and the 22nd would stay.
    write("r.ics",
          ics(calendar(
              // Weekly on Mondays at 10:00 from 1/4/2024, one week off, one extra date.
              event(":20240401T100000", "Reunião",
                    {"RRULE:FREQ=WEEKLY;BYDAY=MO", "EXDATE:20240415T100000",
                     "RDATE:20240418T170000"}) +
              // The 22/4 occurrence moved to 23/4 at 11:00.
              QStringList{"BEGIN:VEVENT", "UID:Reunião:20240401T100000", "DTSTAMP:20240101T000000Z",
                          "RECURRENCE-ID:20240422T100000", "DTSTART:20240423T110000",
                          "SUMMARY:Reunião adiada", "END:VEVENT"} +
              // Daily in UTC, six times, the last two in the window.
              event(":20240328T133000Z", "Remédio", {"RRULE:FREQ=DAILY;COUNT=6"}) +
              // Monthly, all day, from long ago: no time to remind at, skipped whole.
              event(";VALUE=DATE:19990410", "Aluguel", {"RRULE:FREQ=MONTHLY"}))));
    // The two ends are written differently on purpose of coverage: d/m/yyyy and ISO dates are both
    // accepted.
    const ToolRun r =
        runTool({"import", dir(), path("r.ics"), "--from", "1/4/2024", "--to", "2024-04-30"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // "Aluguel" would have an occurrence on 10/4, inside the window, so its absence comes from
    // being all day and not from its date.
    EXPECT_EQ(listed(), QStringList({
                            "1/4/2024 10:00 Reunião",
                            "1/4/2024 10:30 Remédio",
                            "2/4/2024 10:30 Remédio",
                            "8/4/2024 10:00 Reunião",
                            "18/4/2024 17:00 Reunião",
                            "23/4/2024 11:00 Reunião adiada",
                            "29/4/2024 10:00 Reunião",
                        }))
        << r.out.toStdString();
}

// This test runs against the real clock, so the expected rows are computed. The window goes by
// whole days: today's 07:00 is expected even when the test runs later in the day.
TEST_F(ExchangeTest, WithoutAWindowRepeatsCoverTheNextTwelveMonths) {
    write("d.ics", ics(calendar(event(":20200101T070000", "Caminhada", {"RRULE:FREQ=DAILY"}))));
    // The day is taken in the tool's zone because it can differ from the one in UTC: at 01:00Z it
    // is still the evening before in UTC-3.
    const auto todayThere = [] {
        return QDateTime::currentDateTimeUtc().toTimeZone(QTimeZone(kToolZone)).date();
    };
    // The day is read before and after the run, so the one the tool saw is among the two.
    const QDate before = todayThere();
    const ToolRun r = runTool({"import", dir(), path("d.ics")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QDate after = todayThere();
    const QStringList rows = listed();
    // Fatal, because first() and last() need at least one row.
    ASSERT_FALSE(rows.isEmpty());
    // The tool read its day once while it ran: across midnight, either one.
    const QDate today = rows.first().startsWith(after.toString("d/M/yyyy") + ' ') ? after : before;
    // One row a day, from today to the day before the same date next year. That makes 365, or 366
    // when a 29 February falls between: from 5/3/2027 the last row is 4/3/2028.
    EXPECT_EQ(rows.size(), today.daysTo(today.addMonths(12)));
    EXPECT_EQ(rows.first(), today.toString("d/M/yyyy") + " 07:00 Caminhada");
    EXPECT_EQ(rows.last(),
              today.addMonths(12).addDays(-1).toString("d/M/yyyy") + " 07:00 Caminhada");
}

// The summary at the end says what came in, what was left out and why, what
// the series gave, and what of the file the table has no place for.
TEST_F(ExchangeTest, TheSummarySaysWhatWasAddedSkippedExpandedAndLeftOut) {
    // These five lines count towards the line numbers expected below.
    const QStringList alarm = {"BEGIN:VALARM", "ACTION:DISPLAY", "TRIGGER:-PT15M",
                               "DESCRIPTION:Lembrete", "END:VALARM"};
    write("s.ics",
          ics(calendar(
              event(";VALUE=DATE:20270110", "Aniversário da Joana", alarm) +
              // Every Monday at 18:30: 14 Mondays from 4/1 to 5/4/2027.
              event(":20261207T183000", "Academia", QStringList{"RRULE:FREQ=WEEKLY"} + alarm) +
              event(":20270112T090000", "Reunião") +
              QStringList{"BEGIN:VEVENT", "UID:x", "SUMMARY:Sem início", "END:VEVENT"} +
              event(":20270113T090000", "Desmarcado", {"STATUS:CANCELLED"}))));
    // Takes the place of one of the Mondays before the import, so the series clashes exactly once.
    fill({{"11/1/2027", "18:30", "Dentista"}});
    const ToolRun r =
        runTool({"import", dir(), path("s.ics"), "--from", "4/1/2027", "--to", "5/4/2027"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QString file = path("s.ics");
    // Each reason has its own count, with the noun in the singular for one. The cancelled event is
    // told of only here, without a line of its own.
    const QString skipped = "  skipped: 1 appointment whose day and time were already taken, "
                            "1 all-day event, 1 event that cannot be used, 1 cancelled event";
    // What is counted is VALARM blocks in the file: two, although one belongs to the skipped
    // all-day event and the other to a series of 14 occurrences.
    const QString alarms = "  not carried over: 2 alarms (VALARM) in the file; each appointment "
                           "is reminded at its own time";
    EXPECT_EQ(r.out.split('\n', Qt::SkipEmptyParts),
              QStringList({
                  file + ": line 4: the event \"Aniversário da Joana\" lasts all day; skipped",
                  file + ": line 33: the event \"Sem início\" has no start (DTSTART); skipped",
                  file + ": line 15: 11/1/2027 18:30 is already taken; \"Academia\" skipped",
                  "imported 14 appointments from " + file,
                  skipped,
                  "  repeating: 1 event expanded into 14 appointments from 4/1/2027 to 5/4/2027",
                  alarms,
              }));
    const QStringList rows = listed();
    // The 14 imported and "Dentista", which was there before.
    EXPECT_EQ(rows.size(), 15);
    EXPECT_EQ(rows.filter("Academia").size(), 13);
    EXPECT_TRUE(rows.contains("11/1/2027 18:30 Dentista"));
    EXPECT_TRUE(rows.contains("12/1/2027 09:00 Reunião"));
    EXPECT_TRUE(rows.filter("Aniversário").isEmpty()) << rows.join('|').toStdString();
    // Looks by day as well as by name, so that the all-day event would be found even if stored
    // under another description.
    EXPECT_TRUE(rows.filter("10/1/2027").isEmpty()) << rows.join('|').toStdString();
}

// A clash is a matter of day and time alone, whatever the descriptions. Whoever holds the place
// first keeps it, be it a row of the table or an earlier entry of the same file, and the import
// still ends with 0.
TEST_F(ExchangeTest, TakenDaysAndTimesAreReportedAndSkipped) {
    const struct {
        const char* command;
        const char* file;
        QByteArray contents;
        const char* firstSkip;  // where the clash with the table stands
        const char* secondSkip; // where the clash within the file stands
    } cases[] = {
        {"import", "c.ics",
         ics(calendar(event(":20240305T093000", "Outro") + event(":20240305T100000", "Novo") +
                      event(":20240305T100000", "Repetido"))),
         "line 4:", "line 16:"},
        {"import-csv", "c.csv",
         "data;hora;descricao\n05/03/2024;9:30;Outro\n5/3/2024;10:00;Novo\n5/3/"
         "2024;10:00;Repetido\n",
         "line 2:", "line 4:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        // Each case needs a new table, or the "Novo" stored by the first would make the second
        // skip all its rows.
        ASSERT_TRUE(QDir(dir()).removeRecursively());
        ASSERT_EQ(makeTable("table"), 0);
        fill({{"5/3/2024", "09:30", "Dentista"}});
        write(c.file, c.contents);
        const ToolRun r = runTool({c.command, dir(), path(c.file)});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        // The CSV writes the taken place as 05/03/2024 and 9:30, so the clash is found between
        // values, not between texts.
        EXPECT_EQ(listed(), QStringList({"5/3/2024 09:30 Dentista", "5/3/2024 10:00 Novo"}));
        EXPECT_TRUE(r.out.contains(QString(c.firstSkip) +
                                   " 5/3/2024 09:30 is already taken; \"Outro\" skipped"))
            << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(QString(c.secondSkip) +
                                   " 5/3/2024 10:00 is already taken; \"Repetido\" skipped"))
            << r.out.toStdString();
        EXPECT_TRUE(r.out.contains("imported 1 appointment from")) << r.out.toStdString();
        // The line break straight after "taken" makes sure that no other reason follows.
        EXPECT_TRUE(r.out.contains("  skipped: 2 appointments whose day and time were already "
                                   "taken\n"))
            << r.out.toStdString();
    }
}

// A fault within one event costs that event only, and the exit code stays 0. This is unlike a
// fault in the file as a whole, which refuses everything.
TEST_F(ExchangeTest, UnusableEventsAndTrailingTextAreSkippedAndTheRestImports) {
    const QStringList good = event(":20240310T080000", "Bom");
    const QStringList later = event(":20240311T080000", "Depois");
    const struct {
        const char* name;
        QByteArray contents;
        QStringList said;
        // With a rule that cannot be followed, even the event's own start, 10/3 at 09:00, is not
        // stored: only "Depois" remains.
        QStringList rows;
    } cases[] = {
        {"event without a start",
         ics(calendar(good +
                      QStringList{"BEGIN:VEVENT", "UID:x", "SUMMARY:Sem início", "END:VEVENT"} +
                      later)),
         {"line 10: the event \"Sem início\" has no start (DTSTART); skipped"},
         {"10/3/2024 08:00 Bom", "11/3/2024 08:00 Depois"}},
        {"unreadable start",
         ics(calendar(good + event(":amanhã", "Ilegível") + later)),
         {"line 10: the event \"Ilegível\" cannot be read", "DTSTART", "; skipped"},
         {"10/3/2024 08:00 Bom", "11/3/2024 08:00 Depois"}},
        {"rule that cannot be followed",
         ics(calendar(event(":20240310T090000", "Regra", {"RRULE:FREQ=SOMETIMES"}) + later)),
         {"line 4: the event \"Regra\" cannot be read", "; skipped"},
         {"11/3/2024 08:00 Depois"}},
        {"text after END:VCALENDAR",
         ics(calendar(good + later)) + "\r\n-- \r\nenviado do meu telefone\r\n",
         {"line 18: text after END:VCALENDAR is ignored"},
         {"10/3/2024 08:00 Bom", "11/3/2024 08:00 Depois"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(QDir(dir()).removeRecursively());
        ASSERT_EQ(makeTable("table"), 0);
        write("part.ics", c.contents);
        const ToolRun r =
            runTool({"import", dir(), path("part.ics"), "--from", "1/3/2024", "--to", "1/4/2024"});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        // The pieces are looked for one by one, which leaves the wording between them open.
        for (const QString& s : c.said)
            EXPECT_TRUE(r.out.contains(path("part.ics") + ": ") && r.out.contains(s))
                << r.out.toStdString();
        EXPECT_EQ(listed(), c.rows);
    }
}

TEST_F(ExchangeTest, BadFilesAreRefusedWholeAndTheTableIsUnchanged) {
    const QStringList good = event(":20240310T080000", "Bom");
    const struct {
        const char* name;
        const char* command;
        QByteArray contents;
        QStringList said;
    } cases[] = {
        {"truncated",
         "import",
         ics(calendar(good + good)).chopped(30),
         {"line 14: the file is cut short"}},
        {"csv given as iCalendar",
         "import",
         "data;hora;descricao\n5/3/2024;10:00;x\n",
         {"not an iCalendar file"}},
        {"binary",
         "import",
         QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16),
         {"not an iCalendar file"}},
        {"empty", "import", "", {"not an iCalendar file"}},
        {"not UTF-8", "import", ics(calendar(good)).replace("Bom", "B\xf3m"), {"not UTF-8"}},
        {"bad date on line 7",
         "import-csv",
         "data;hora;descricao\n1/3/2024;08:00;a\n2/3/2024;08:00;\"duas\nlinhas\"\n3/3/"
         "2024;08:00;c\n"
         "4/3/2024;08:00;d\n31/2/2024;08:00;e\n6/3/2024;08:00;f\n",
         {"line 7: '31/2/2024' is not a date (d/m/yyyy)"}},
        {"bad time",
         "import-csv",
         "data;hora;descricao\n1/3/2024;08:00;a\n2/3/2024;24:00;b\n",
         {"line 3: '24:00' is not a time (hh:nn)"}},
        {"seconds in the time",
         "import-csv",
         "data;hora;descricao\n1/3/2024;08:00:30;a\n",
         {"line 2: '08:00:30' is not a time"}},
        {"missing field",
         "import-csv",
         "data;hora;descricao\n1/3/2024;08:00;a\n2/3/2024;08:00\n",
         {"line 3: 2 fields where data;hora;descricao has 3"}},
        {"unquoted semicolon",
         "import-csv",
         "data;hora;descricao\n1/3/2024;08:00;a;b\n",
         {"line 2: 4 fields"}},
        {"no header",
         "import-csv",
         "1/3/2024;08:00;a\n",
         {"line 1: the file does not begin with the header"}},
        {"iCalendar given as CSV", "import-csv", ics(calendar(good)), {"line 1:", "header"}},
        {"open quote",
         "import-csv",
         "data;hora;descricao\n1/3/2024;08:00;a\n2/3/2024;09:00;\"sem fim\n",
         {"line 3: a quoted description is not closed"}},
        {"text after a quote",
         "import-csv",
         "data;hora;descricao\n1/3/2024;08:00;\"a\"b\n",
         {"line 2: text follows a closing quote"}},
        {"not UTF-8 CSV",
         "import-csv",
         "data;hora;descricao\n1/3/2024;08:00;\xe7\n",
         {"not UTF-8"}},
    };
    // Filled once for all cases, since none of them may change the table.
    fill({{"5/3/2024", "09:30", "Dentista"}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One name without an extension serves both formats: the command decides how the file is
        // read.
        write("bad", c.contents);
        const ToolRun r = runTool({c.command, dir(), path("bad")});
        // 1 stands for a file that is refused; a wrong command line ends with 2.
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(r.err.startsWith("lembrix-db: " + path("bad") + ": ")) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("nothing imported")) << r.err.toStdString();
        for (const QString& s : c.said)
            EXPECT_TRUE(r.err.contains(s)) << r.err.toStdString();
        EXPECT_EQ(listed(), QStringList({"5/3/2024 09:30 Dentista"}));
    }
    // A file that is not there fails with the same code, and the message names its path.
    const ToolRun missing = runTool({"import", dir(), path("absent.ics")});
    EXPECT_EQ(missing.code, 1);
    EXPECT_TRUE(missing.err.contains(path("absent.ics"))) << missing.err.toStdString();
}

// An imported description is one line, as the program keeps one: line breaks,
// tabs and the other control characters become blanks, before the cut.
TEST(ImportedDescription, IsOneLineWithControlCharactersAsBlanks) {
    // CR LF counts as one break and gives one blank, while other control characters give one each:
    // the four after "sino" leave four. In the last case 99 letters, a break and "b" make 101
    // characters, so the blank is kept as the 100th and only "b" is cut.
    const struct {
        QString text;
        QString kept;
        bool cut;
    } cases[] = {
        {"duas\r\nlinhas", "duas linhas", false},
        {"a\tb\nc\rd", "a b c d", false},
        {QString("sino") + QChar(0x7) + QChar(0x0b) + QChar(0x1f) + QChar(0x7f) + "fim",
         "sino    fim", false},
        {QString("par") + QChar(0x2029) + QChar(0x2028) + "x", "par  x", false},
        {QString(99, 'a') + "\n" + "b", QString(99, 'a') + " ", true},
    };
    for (const auto& c : cases) {
        // Reset for each case, so a cut told by one cannot pass into the next.
        bool cut = false;
        EXPECT_EQ(store::exchange::fitDescription(c.text, &cut), c.kept) << c.text.toStdString();
        EXPECT_EQ(cut, c.cut) << c.text.toStdString();
    }
}

} // namespace

} // namespace lembrix::test
