/*
 * Checks how dates and times are turned into text and read back, under Brazilian Portuguese
 * settings and under variants with another field order or other separators. Tables pair a text
 * with the value expected, and an invalid QDate or QTime in them means that reading must throw
 * ConversionError. Dates are mostly read against a fixed today, because a missing or two-digit
 * year depends on it. Loops over a whole leap year and over the minutes of a day then confirm that
 * what the formatters write, the readers take back unchanged.
 */
#include "platform/errors.h"
#include "platform/sys/formats.h"

#include <gtest/gtest.h>

namespace lembrix::platform {
namespace {

const FormatSettings ptBR = FormatSettings::brazilianPortuguese();
const QDate tuesday(2024, 3, 5);
// The 45 milliseconds tell the padded form, 045, from the plain one, 45.
const QTime morning(9, 5, 7, 45);

// Month first, "-" between the date numbers, "." between the time numbers.
FormatSettings monthFirst() {
    FormatSettings fs = FormatSettings::brazilianPortuguese();
    // The "/" here is only a placeholder: the separator set below is what gets written.
    fs.shortDateFormat = QStringLiteral("mm/dd/yyyy");
    fs.dateSeparator = u'-';
    fs.timeSeparator = u'.';
    return fs;
}

struct FormatCase {
    const char* format;
    const char* expected;
};

// "m" means minutes right after an hour and months elsewhere. In "hh:nn mm" the minutes are
// already written, so mm gives the month, 03; in "hh mmm" the three letters ask for a month name
// even after the hour. Quoted text between hour and minutes does not break the link, as in 09h05.
// Letters count alike in either case, more than four d's still give the weekday's full name, and a
// quote left open runs to the end of the format.
TEST(FormatDateTime, FormatsTheDateAndTimeTokens) {
    const FormatCase cases[] = {
        {R"(dddd, d "de" mmmm "de" yyyy)", "terça-feira, 5 de março de 2024"},
        {R"("Compromissos para o dia" d "de" mmmm "de" yyyy, dddd:)",
         "Compromissos para o dia 5 de março de 2024, terça-feira:"},
        {R"(mmmm "de" yyyy)", "março de 2024"},
        {"d/m/yyyy", "5/3/2024"},
        {"dd/mm/yyyy", "05/03/2024"},
        {"dd/mm/yy", "05/03/24"},
        {"ddd, d mmm", "ter, 5 mar"},
        {"DD/MM/YYYY", "05/03/2024"},
        {"ddddd", "terça-feira"},
        {"hh:nn:ss", "09:05:07"},
        {"h:n:s", "9:5:7"},
        {"hh:nn:ss.zzz", "09:05:07.045"},
        {"s.z", "7.45"},
        {"hh:mm", "09:05"},
        {"h:m", "9:5"},
        {"hh'h'mm", "09h05"},
        {R"(hh "e" mm)", "09 e 05"},
        {"hh:nn mm", "09:05 03"},
        {"hh mmm", "09 mar"},
        {"mm/yyyy hh", "03/2024 09"},
        {"d/m/yyyy hh:nn", "5/3/2024 09:05"},
        {R"('d' "m" 'yy')", "d m yy"},
        {R"(d "de)", "5 de"},
        {"d-m-yyyy, x!", "5-3-2024, x!"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatDateTime(QString::fromUtf8(c.format), QDateTime(tuesday, morning), ptBR),
                  QString::fromUtf8(c.expected))
            << c.format;
}

TEST(FormatDateTime, NamesEveryWeekdayAndMonth) {
    const char* days[][2] = {{"domingo", "dom"},      {"segunda-feira", "seg"},
                             {"terça-feira", "ter"},  {"quarta-feira", "qua"},
                             {"quinta-feira", "qui"}, {"sexta-feira", "sex"},
                             {"sábado", "sáb"}};
    for (int i = 0; i < 7; ++i) {
        const QDate day = QDate(2024, 3, 3).addDays(i); // a Sunday
        EXPECT_EQ(formatDate("dddd", day, ptBR), QString::fromUtf8(days[i][0]));
        EXPECT_EQ(formatDate("ddd", day, ptBR), QString::fromUtf8(days[i][1]));
    }
    const char* months[][2] = {{"janeiro", "jan"}, {"fevereiro", "fev"}, {"março", "mar"},
                               {"abril", "abr"},   {"maio", "mai"},      {"junho", "jun"},
                               {"julho", "jul"},   {"agosto", "ago"},    {"setembro", "set"},
                               {"outubro", "out"}, {"novembro", "nov"},  {"dezembro", "dez"}};
    for (int m = 1; m <= 12; ++m) {
        // The first of the month exists in every month, so the loop never builds an invalid date.
        EXPECT_EQ(formatDate("mmmm", QDate(2024, m, 1), ptBR), QString::fromUtf8(months[m - 1][0]));
        EXPECT_EQ(formatDate("mmm", QDate(2024, m, 1), ptBR), QString::fromUtf8(months[m - 1][1]));
    }
}

// An unquoted "/" or ":" in a format stands for the settings' separator. Quoted, it is plain text,
// so d"/"m keeps its slash even where dates are written with "-".
TEST(FormatDateTime, WritesTheLocaleSeparators) {
    EXPECT_EQ(formatDate("d/m/yyyy", tuesday, monthFirst()), "5-3-2024");
    EXPECT_EQ(formatTime("hh:nn:ss", morning, monthFirst()), "09.05.07");
    EXPECT_EQ(formatDate(R"(d"/"m)", tuesday, monthFirst()), "5/3");
}

// An invalid date is written as 30/12/1899, a Saturday, and an invalid time as midnight.
// formatTime() has no date to give, so date tokens in its format show that same zero date.
TEST(FormatDateTime, EmptyValuesStandForTheZeroDateAndMidnight) {
    EXPECT_EQ(formatDate("d/m/yyyy hh:nn", QDate(), ptBR), "30/12/1899 00:00");
    EXPECT_EQ(formatTime("d/m/yyyy hh:nn", QTime(), ptBR), "30/12/1899 00:00");
    EXPECT_EQ(formatTime("hh:nn", QTime(23, 59), ptBR), "23:59");
    EXPECT_EQ(formatDateTime("dddd hh:nn", QDateTime(), ptBR), "sábado 00:00");
}

struct DateCase {
    const char* text;
    QDate expected; // invalid: not a date
};

// Read against a fixed today, so that the year window is stable.
const QDate today(2025, 6, 15);

TEST(StrToDate, ReadsDayMonthYearTexts) {
    // A year of one or two digits falls in the hundred years that begin 50 before today: with 2025
    // that is 1975 to 2074, so 74 reads as 2074 and 75 as 1975. Three or four digits are taken
    // literally, so 024 is the year 24 and 0001 the year 1. Without a year, today's is used.
    // Blanks are ignored around the text but not inside it, and a sign, a digit outside ASCII or a
    // long run of zeros is refused.
    const DateCase cases[] = {
        {"5/3/2024", QDate(2024, 3, 5)},
        {"05/03/2024", QDate(2024, 3, 5)},
        {"  5/3/2024\t ", QDate(2024, 3, 5)},
        {"29/2/2024", QDate(2024, 2, 29)},
        {"31/12/9999", QDate(9999, 12, 31)},
        {"1/1/1", QDate(2001, 1, 1)},
        {"1/1/0001", QDate(1, 1, 1)},
        {"5/3/024", QDate(24, 3, 5)},
        {"5/3", QDate(2025, 3, 5)},
        {"5/3/24", QDate(2024, 3, 5)},
        {"5/3/00", QDate(2000, 3, 5)},
        {"5/3/74", QDate(2074, 3, 5)},
        {"5/3/75", QDate(1975, 3, 5)},
        {"5/3/99", QDate(1999, 3, 5)},
        {"", {}},
        {"   ", {}},
        {"31/2/2024", {}},
        {"29/2/2023", {}},
        {"0/1/2024", {}},
        {"1/0/2024", {}},
        {"1/13/2024", {}},
        {"1/1/0000", {}},
        {"1/1/10000", {}},
        {"5-3-2024", {}},
        {"5.3.2024", {}},
        {"5/3/2024x", {}},
        {"5/3/2024 09:00", {}},
        {"5/3/2024/1", {}},
        {"5 / 3 / 2024", {}},
        {"5/3/", {}},
        {"5//2024", {}},
        {"/3/2024", {}},
        {"5", {}},
        {"+5/3/2024", {}},
        {"cinco/3/2024", {}},
        {"ter, 5/3/2024", {}},
        {"５/3/2024", {}},
        {"0000000005/3/2024", {}},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        if (c.expected.isValid()) {
            EXPECT_EQ(strToDate(text, ptBR, today), c.expected) << c.text;
        } else {
            // Written out rather than with EXPECT_THROW, so that the message can be checked and a
            // wrongly accepted text shows the date it gave.
            try {
                const QDate read = strToDate(text, ptBR, today);
                ADD_FAILURE() << "'" << c.text << "' read as " << read.toString().toStdString();
            } catch (const ConversionError& e) {
                // The message quotes the text as it was given, with its blanks.
                EXPECT_EQ(e.message(), QStringLiteral("'%1' is not a valid date").arg(text));
            }
        }
    }
}

// The window moves with the year: 2000 gives 1950 to 2049, and 2080 gives 2030 to 2129. Each pair
// of lines stands on both sides of its edge.
TEST(StrToDate, TheYearWindowFollowsToday) {
    EXPECT_EQ(strToDate("1/1/49", ptBR, QDate(2000, 1, 1)), QDate(2049, 1, 1));
    EXPECT_EQ(strToDate("1/1/50", ptBR, QDate(2000, 1, 1)), QDate(1950, 1, 1));
    EXPECT_EQ(strToDate("1/1/29", ptBR, QDate(2080, 1, 1)), QDate(2129, 1, 1));
    EXPECT_EQ(strToDate("1/1/30", ptBR, QDate(2080, 1, 1)), QDate(2030, 1, 1));
    // Called without a day, strToDate() takes the current date for the missing year.
    EXPECT_EQ(strToDate("5/3", ptBR), QDate(QDate::currentDate().year(), 3, 5));
}

TEST(StrToDate, ReadsBackEveryDayTextAndShortDate) {
    // 2024 is a leap year, so 29/2 is among the days tried.
    for (QDate d(2024, 1, 1); d.year() == 2024; d = d.addDays(1)) {
        EXPECT_EQ(strToDate(formatDate("d/m/yyyy", d, ptBR), ptBR, today), d);
        EXPECT_EQ(strToDate(formatDate(ptBR.shortDateFormat, d, ptBR), ptBR, today), d);
    }
}

// The day view relies on day texts failing under a locale that is not day-first
// with "/" separators.
TEST(StrToDate, AMonthFirstLocaleRefusesDayTexts) {
    // The first two texts fail on their separator and the third because 13 is no month. With the
    // right separator 5-3-2024 is read without complaint, but as 3 May, so the separator is what
    // protects a day text from being misread.
    const FormatSettings fs = monthFirst();
    EXPECT_THROW(strToDate("5/3/2024", fs, today), ConversionError);
    EXPECT_THROW(strToDate("05/03/2024", fs, today), ConversionError);
    EXPECT_THROW(strToDate("13-1-2024", fs, today), ConversionError);
    EXPECT_EQ(strToDate("5-3-2024", fs, today), QDate(2024, 5, 3));
    EXPECT_EQ(strToDate("3-5", fs, today), QDate(2025, 3, 5));
    EXPECT_EQ(strToDate(formatDate(fs.shortDateFormat, tuesday, fs), fs, today), tuesday);
}

TEST(StrToDate, AYearFirstLocaleReadsYearMonthDay) {
    FormatSettings fs = FormatSettings::brazilianPortuguese();
    // The quoted word begins with "d", yet the order must come from the unquoted letters only,
    // giving year, month, day. A text of two numbers is then month and day, so 3/5 is 5 March. In
    // 5/3/2024 the last number would be the day, and there is no day 2024.
    fs.shortDateFormat = QStringLiteral(R"("dia" yyyy/mm/dd)");
    EXPECT_EQ(strToDate("2024/3/5", fs, today), tuesday);
    EXPECT_EQ(strToDate("3/5", fs, today), QDate(2025, 3, 5));
    EXPECT_THROW(strToDate("5/3/2024", fs, today), ConversionError);
}

struct TimeCase {
    const char* text;
    QTime expected; // invalid: not a time
};

// Hour and minutes are required, seconds optional, and a fraction is allowed only after seconds
// and with no more than three digits. 24:00 is refused rather than read as the next midnight. As
// with dates, blanks may surround the text but not stand beside a separator.
TEST(StrToTime, ReadsHourMinuteSecondTexts) {
    const TimeCase cases[] = {
        {"9:05", QTime(9, 5)},
        {" 9:05", QTime(9, 5)},
        {"09:05", QTime(9, 5)},
        {"9:5", QTime(9, 5)},
        {"\t14:56  ", QTime(14, 56)},
        {"0:00", QTime(0, 0)},
        {"23:59", QTime(23, 59)},
        {"23:59:59", QTime(23, 59, 59)},
        {"9:05:07.045", QTime(9, 5, 7, 45)},
        {"9:05:07.999", QTime(9, 5, 7, 999)},
        {"24:00", {}},
        {"12:60", {}},
        {"12:00:60", {}},
        {"9:05:07.1000", {}},
        {"  :  ", {}},
        {"", {}},
        {"9:", {}},
        {"9", {}},
        {":05", {}},
        {"1:2:3:4", {}},
        {"9:05.5", {}},
        {"9:05:07.", {}},
        {"9.05", {}},
        {"9 :05", {}},
        {"9: 05", {}},
        {"-1:00", {}},
        {"9:05pm", {}},
        {"nove:05", {}},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        if (c.expected.isValid()) {
            EXPECT_EQ(strToTime(text, ptBR), c.expected) << c.text;
        } else {
            try {
                const QTime read = strToTime(text, ptBR);
                ADD_FAILURE() << "'" << c.text << "' read as " << read.toString().toStdString();
            } catch (const ConversionError& e) {
                EXPECT_EQ(e.message(), QStringLiteral("'%1' is not a valid time").arg(text));
            }
        }
    }
}

// With "." between the numbers, 9.05 is five past nine and not a fraction, and the usual colon is
// refused.
TEST(StrToTime, UsesTheLocaleTimeSeparator) {
    EXPECT_EQ(strToTime("9.05", monthFirst()), QTime(9, 5));
    EXPECT_EQ(strToTime("9.05.07", monthFirst()), QTime(9, 5, 7));
    EXPECT_THROW(strToTime("9:05", monthFirst()), ConversionError);
}

TEST(StrToTime, ReadsBackEveryMinuteText) {
    // Counts minutes from midnight: 545 is 545 / 60 = 9 hours and 545 % 60 = 5 minutes, 09:05.
    for (int m = 0; m < 24 * 60; ++m) {
        const QTime t(m / 60, m % 60);
        EXPECT_EQ(strToTime(formatTime("hh:nn", t, ptBR), ptBR), t);
        EXPECT_EQ(strToTime(formatTime(ptBR.longTimeFormat, t, ptBR), ptBR), t);
    }
}

} // namespace
} // namespace lembrix::platform
