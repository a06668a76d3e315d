// Export, then import: the same rows come back, and other readers take the file.
#include "exchange_fixture.h"

#include <libical/ical.h>

namespace lembrix::test {

namespace {

// The limit goes by code points: the emoji is one character here but two units in a QString, whose
// size is 101. In UTF-8 the text takes 104 bytes, which with "SUMMARY:" goes past the 75 octets at
// which iCalendar lines are to be folded.
const QString kLongest = QString(98, 'x') + "ç😀"; // 100 characters

// Day, time and description, out of date order so that sorting shows. The texts hold what either
// format has to quote or escape (semicolon, comma, quotes, backslash), an empty description and
// doubled blanks.
const std::vector<std::array<QString, 3>> kRows = {
    {"1/1/2024", "00:00", "Ano novo"},
    {"5/3/2024", "09:05", "Café; com \"amigos\""},
    {"5/3/2024", "14:30", "Dentista, Dr. Antônio\\Sala 2"},
    {"29/2/2024", "23:59", kLongest},
    {"31/12/2099", "12:00", ""},
    {"15/10/1999", "07:45", "espaços  no  meio"},
};

TEST_F(ExchangeTest, ExportThenImportGivesTheSameRows) {
    fill(kRows);
    const QStringList original = listed();
    // Makes sure that all rows went in; otherwise two equally short lists would compare equal.
    ASSERT_EQ(original.size(), int(kRows.size()));
    for (const auto& [out, in, file] :
         {std::array<QString, 3>{"export", "import", "a.ics"},
          std::array<QString, 3>{"export-csv", "import-csv", "a.csv"}}) {
        SCOPED_TRACE(out.toStdString());
        const ToolRun exported = runTool({out, dir(), path(file)});
        ASSERT_EQ(exported.code, 0) << exported.err.toStdString();
        EXPECT_TRUE(exported.out.contains("exported 6 appointments")) << exported.out.toStdString();
        // The import needs an empty table of its own: in the one exported from, all six places are
        // taken and every row would be skipped.
        const QString fresh = "from-" + file;
        ASSERT_EQ(makeTable(fresh), 0);
        // Single events are taken wherever they fall, whatever the window.
        const ToolRun imported = runTool({in, dir(fresh), path(file)});
        ASSERT_EQ(imported.code, 0) << imported.err.toStdString();
        EXPECT_TRUE(imported.out.contains("imported 6 appointments")) << imported.out.toStdString();
        EXPECT_EQ(listed(fresh), original);
    }
}

// A window may be a single day, given as both ends. A day without appointments is no error: the
// export ends with 0 and says so.
TEST_F(ExchangeTest, ExportCountsInEnglish) {
    fill(kRows);
    const struct {
        const char* day;
        const char* said;
    } cases[] = {{"2/1/2024", "exported 0 appointments to "},
                 {"1/1/2024", "exported 1 appointment to "},
                 {"5/3/2024", "exported 2 appointments to "}};
    for (const auto& c : cases)
        for (const char* command : {"export", "export-csv"}) {
            // The same path is used for all six runs, so an export must also succeed where a file
            // already stands.
            const ToolRun r =
                runTool({command, dir(), path("n.out"), "--from", c.day, "--to", c.day});
            ASSERT_EQ(r.code, 0) << r.err.toStdString();
            EXPECT_TRUE(r.out.startsWith(c.said + path("n.out") + "\n")) << r.out.toStdString();
        }
}

// A description is quoted only when it needs to be: the semicolon and the quotes of the first call
// for it, with each inner quote doubled, while the comma and backslash of the second stay bare.
// Both forms of date name the same day.
TEST_F(ExchangeTest, CsvExportWritesTheStoredTextsOfTheDaysAsked) {
    fill(kRows);
    const ToolRun r =
        runTool({"export-csv", dir(), path("m.csv"), "--from", "5/3/2024", "--to", "2024-03-05"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(QString::fromUtf8(read("m.csv")), "data;hora;descricao\n"
                                                "5/3/2024;09:05;\"Café; com \"\"amigos\"\"\"\n"
                                                "5/3/2024;14:30;Dentista, Dr. Antônio\\Sala 2\n");
}

// In turn: a day that does not exist, an end before its start, an option without its value and an
// unknown option. Each ends with 2 and the usage, before the output file is created.
TEST_F(ExchangeTest, ExportRefusesABadWindow) {
    for (const QStringList& window :
         {QStringList{"--from", "31/2/2024"}, QStringList{"--from", "6/3/2024", "--to", "5/3/2024"},
          QStringList{"--to"}, QStringList{"--since", "5/3/2024"}}) {
        const ToolRun r = runTool(QStringList{"export", dir(), path("w.ics")} + window);
        EXPECT_EQ(r.code, 2) << window.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains("usage:"));
        EXPECT_FALSE(QFile::exists(path("w.ics")));
    }
}

TEST_F(ExchangeTest, LibicalReadsTheExportWithoutComplaint) {
    fill(kRows);
    ASSERT_EQ(runTool({"export", dir(), path("a.ics")}).code, 0);
    const QByteArray data = read("a.ics");
    // The parser can return a component even for faulty input, with the faults noted inside it, so
    // a non-null result alone proves little; the restriction check and the error count look
    // further. The caller owns the tree and must free it.
    icalcomponent* calendar = icalparser_parse_string(data.constData());
    ASSERT_NE(calendar, nullptr);
    EXPECT_EQ(icalcomponent_isa(calendar), ICAL_VCALENDAR_COMPONENT);
    EXPECT_EQ(icalrestriction_check(calendar), 1);
    EXPECT_EQ(icalcomponent_count_errors(calendar), 0);
    // The property is looked up first so that a missing VERSION fails the comparison instead of
    // passing null to the getter.
    EXPECT_STREQ(icalcomponent_get_first_property(calendar, ICAL_VERSION_PROPERTY)
                     ? icalproperty_get_version(
                           icalcomponent_get_first_property(calendar, ICAL_VERSION_PROPERTY))
                     : "",
                 "2.0");
    EXPECT_NE(icalcomponent_get_first_property(calendar, ICAL_PRODID_PROPERTY), nullptr);
    QStringList seen;
    for (icalcomponent* e = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT); e;
         e = icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT)) {
        const icaltimetype start = icalcomponent_get_dtstart(e);
        // A null zone means a floating time, read as the wall time of whoever opens the file.
        EXPECT_EQ(start.zone, nullptr); // local time
        EXPECT_TRUE(icaltime_is_utc(icalcomponent_get_dtstamp(e)));
        // The texts are copied into QStrings here because libical's own strings do not outlast the
        // component.
        seen << QString("%1|%2|%3")
                    .arg(QString::fromUtf8(icaltime_as_ical_string(start)),
                         QString::fromUtf8(icalcomponent_get_summary(e)),
                         QString::fromUtf8(icalcomponent_get_uid(e)));
    }
    icalcomponent_free(calendar);
    // Events are in order of time, unlike kRows, and the UID is the start followed by "-lembrix".
    EXPECT_EQ(seen, QStringList({
                        "19991015T074500|espaços  no  meio|19991015T074500-lembrix",
                        "20240101T000000|Ano novo|20240101T000000-lembrix",
                        "20240229T235900|" + kLongest + "|20240229T235900-lembrix",
                        "20240305T090500|Café; com \"amigos\"|20240305T090500-lembrix",
                        "20240305T143000|Dentista, Dr. Antônio\\Sala 2|20240305T143000-lembrix",
                        "20991231T120000||20991231T120000-lembrix",
                    }));
}

TEST_F(ExchangeTest, PythonIcalendarReadsTheExport) {
    fill(kRows);
    ASSERT_EQ(runTool({"export", dir(), path("a.ics")}).code, 0);
    // The events as Debian's python3-icalendar sees them, one "start|summary|uid" line each.
    const char* script = R"py(
import sys
from icalendar import Calendar
cal = Calendar.from_ical(open(sys.argv[1], 'rb').read())
assert str(cal['VERSION']) == '2.0' and cal.get('PRODID')
for e in cal.walk('VEVENT'):
    assert e.decoded('DTSTAMP').tzinfo is not None
    print('%s|%s|%s' % (e.decoded('DTSTART').isoformat(), str(e.get('SUMMARY', '')), e['UID']))
)py";
    QProcess python;
    // After -c the first further argument is sys.argv[1], the path the script opens.
    python.start("/usr/bin/python3", {"-c", script, path("a.ics")});
    // Also false when Python cannot be started, which stops the test before the exit code is read.
    ASSERT_TRUE(python.waitForFinished(60000));
    // An assert that fails in the script ends Python with a code other than 0 and its trace on
    // stderr.
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    // Drops the empty piece after the last line break; an event with no summary still has its bars
    // and stays.
    const QStringList seen =
        QString::fromUtf8(python.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    // isoformat would add an offset to a zoned time, so its absence shows that the starts are
    // floating.
    EXPECT_EQ(seen, QStringList({
                        "1999-10-15T07:45:00|espaços  no  meio|19991015T074500-lembrix",
                        "2024-01-01T00:00:00|Ano novo|20240101T000000-lembrix",
                        "2024-02-29T23:59:00|" + kLongest + "|20240229T235900-lembrix",
                        "2024-03-05T09:05:00|Café; com \"amigos\"|20240305T090500-lembrix",
                        "2024-03-05T14:30:00|Dentista, Dr. Antônio\\Sala 2|20240305T143000-lembrix",
                        "2099-12-31T12:00:00||20991231T120000-lembrix",
                    }));
}

} // namespace

} // namespace lembrix::test
