#pragma once
// Locale formats and names, and the format-string language the system uses:
// d dd ddd dddd, m mm mmm mmmm, yy yyyy, h hh, n nn, s ss, z zzz, "/" and ":"
// (the locale's separators), "quoted" and 'quoted' literals. An "m" or "mm"
// right after an "h" or "hh" means minutes.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <array>

namespace lembrix::platform {

struct FormatSettings {
    QString shortDateFormat;                   // "dd/mm/yyyy"
    QString longTimeFormat;                    // "hh:nn:ss"
    QChar dateSeparator;                       // '/'
    QChar timeSeparator;                       // ':'
    std::array<QString, 12> longMonthNames;    // janeiro .. dezembro
    std::array<QString, 12> shortMonthNames;   // jan .. dez
    std::array<QString, 7> longDayNames;       // domingo .. sábado (Sunday first)
    std::array<QString, 7> shortDayNames;      // dom .. sáb (Sunday first)

    // The built-in Brazilian Portuguese settings, used whatever the process locale.
    static FormatSettings brazilianPortuguese();
};

// Formats a moment with the format language above.
QString formatDateTime(const QString& format, const QDateTime& moment, const FormatSettings& fs);
QString formatDate(const QString& format, const QDate& date, const FormatSettings& fs);
QString formatTime(const QString& format, const QTime& time, const FormatSettings& fs);

// Reads a date by the short-date rules: numbers in the order of shortDateFormat,
// separated by dateSeparator; blanks around are allowed; a two-digit year is
// expanded around the present; a missing year means the current year.
// Throws ConversionError when the text is not a date.
QDate strToDate(const QString& text, const FormatSettings& fs);

// Reads a time of day: h:n[:s[.z]] with timeSeparator, hours 0..23, minutes and
// seconds 0..59, blanks around allowed. Throws ConversionError when not a time.
QTime strToTime(const QString& text, const FormatSettings& fs);

} // namespace lembrix::platform
