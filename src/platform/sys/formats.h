#pragma once
// Locale formats and names, and the format-string language the system uses:
// d dd ddd dddd, m mm mmm mmmm, yy yyyy, h hh, n nn, s ss, z zzz, "/" and ":"
// (the locale's separators), "quoted" and 'quoted' literals; any other character
// is copied. Letters are read without regard to case. An "m" or "mm" right after
// an "h" or "hh" (separators and quoted text between do not count, other letters
// do) means minutes. Hours are on the 24-hour clock.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <array>

namespace lembrix::platform {

struct FormatSettings {
    QString shortDateFormat;                 // "dd/mm/yyyy"
    QString longTimeFormat;                  // "hh:nn:ss"
    QChar dateSeparator;                     // '/'
    QChar timeSeparator;                     // ':'
    std::array<QString, 12> longMonthNames;  // janeiro .. dezembro
    std::array<QString, 12> shortMonthNames; // jan .. dez
    std::array<QString, 7> longDayNames;     // domingo .. sábado (Sunday first)
    std::array<QString, 7> shortDayNames;    // dom .. sáb (Sunday first)

    // The built-in Brazilian Portuguese settings, used whatever the process locale.
    static FormatSettings brazilianPortuguese();
};

// Formats a moment with the format language above. A run of a letter longer than
// its longest form gives that form ("ddddd" is "dddd"). An invalid date stands
// for the zero date 30/12/1899 and an invalid time for 00:00:00.000, as an empty
// date-time value of the original does; formatTime uses that zero date too.
QString formatDateTime(const QString& format, const QDateTime& moment, const FormatSettings& fs);
QString formatDate(const QString& format, const QDate& date, const FormatSettings& fs);
QString formatTime(const QString& format, const QTime& time, const FormatSettings& fs);

// Reads a date by the short-date rules: two or three numbers in the order of
// shortDateFormat (the first of its d, m and y letters decides: day, month or
// year first), separated by dateSeparator, with blanks allowed only around the
// whole text. A year of one or two digits is taken within 50 years of today's
// year (from today's year - 50 to today's year + 49); a missing year means
// today's year. Throws ConversionError "'<text>' is not a valid date" when the
// text is not a date. The two-argument form takes today from the system clock.
QDate strToDate(const QString& text, const FormatSettings& fs);
QDate strToDate(const QString& text, const FormatSettings& fs, const QDate& today);

// Reads a time of day: h:n, h:n:s or h:n:s.z, with timeSeparator between the
// numbers and "." before the milliseconds, hours 0..23, minutes and seconds
// 0..59, milliseconds 0..999 (the number after "." counts milliseconds, so
// ".5" is 5 ms), blanks allowed only around the whole text.
// Throws ConversionError "'<text>' is not a valid time" when not a time.
QTime strToTime(const QString& text, const FormatSettings& fs);

// The text as one line: a line break (CR LF, CR, LF, or a Unicode line or
// paragraph separator), a tab and every other control character become one
// blank each.
QString oneLine(const QString& text);

} // namespace lembrix::platform
