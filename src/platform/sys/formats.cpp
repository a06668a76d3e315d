/*
 * Formats dates and times by a format string and reads them back from text. The public format
 * functions put zero values in place of invalid parts and share one interpreter, format(). For
 * reading, scanDate() and scanTime() take numbers and separators from a Scanner and return nothing
 * on a bad text, which strToDate() and strToTime() turn into a ConversionError. Names and
 * separators come from the FormatSettings passed in.
 */
#include "platform/sys/formats.h"

#include "platform/errors.h"

#include <optional>

namespace lembrix::platform {

using namespace Qt::StringLiterals;

// Designated initializers must keep the order in which FormatSettings declares its fields. The
// name arrays are indexed by position in format(), so their order matters too.
FormatSettings FormatSettings::brazilianPortuguese() {
    return FormatSettings{
        .shortDateFormat = QStringLiteral("dd/mm/yyyy"),
        .longTimeFormat = QStringLiteral("hh:nn:ss"),
        .dateSeparator = u'/',
        .timeSeparator = u':',
        .longMonthNames = {u"janeiro"_s, u"fevereiro"_s, u"março"_s, u"abril"_s, u"maio"_s,
                           u"junho"_s, u"julho"_s, u"agosto"_s, u"setembro"_s, u"outubro"_s,
                           u"novembro"_s, u"dezembro"_s},
        .shortMonthNames = {u"jan"_s, u"fev"_s, u"mar"_s, u"abr"_s, u"mai"_s, u"jun"_s, u"jul"_s,
                            u"ago"_s, u"set"_s, u"out"_s, u"nov"_s, u"dez"_s},
        .longDayNames = {u"domingo"_s, u"segunda-feira"_s, u"terça-feira"_s, u"quarta-feira"_s,
                         u"quinta-feira"_s, u"sexta-feira"_s, u"sábado"_s},
        .shortDayNames = {u"dom"_s, u"seg"_s, u"ter"_s, u"qua"_s, u"qui"_s, u"sex"_s, u"sáb"_s},
    };
}

namespace {

// What an empty date-time value of the original stands for.
const QDate zeroDate(1899, 12, 30);

// Pads but never cuts: 7 at width 2 gives "07", 123 stays "123".
QString padded(int value, qsizetype width) {
    return QString::number(value).rightJustified(width, u'0');
}

// Gives 0 for anything but an ASCII letter; format() then treats the character as a separator or
// literal, and dateOrder() passes over it.
char lowerAscii(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'A' && u <= u'Z')
        return char(u - u'A' + 'a');
    if (u >= u'a' && u <= u'z')
        return char(u);
    return 0;
}

// Each pass consumes a quoted literal, one non-letter or a run of one letter. For 5 March 2024,
// "dd/mm/yyyy" yields "05", the separator, "03", the separator and "2024".
QString format(const QString& f, const QDate& date, const QTime& time, const FormatSettings& fs) {
    QString out;
    char lastLetter = 0;
    for (qsizetype i = 0; i < f.size();) {
        const QChar c = f[i];
        if (c == u'"' || c == u'\'') {
            // A quote that is not closed takes the rest of the string as literal text.
            qsizetype close = f.indexOf(c, i + 1);
            if (close < 0)
                close = f.size();
            out += QStringView(f).sliced(i + 1, close - i - 1);
            i = close + 1;
            continue;
        }
        const char letter = lowerAscii(c);
        if (letter == 0) {
            out += c == u'/' ? fs.dateSeparator : c == u':' ? fs.timeSeparator : c;
            ++i;
            continue;
        }
        qsizetype n = 1;
        // The run compares exact characters, so "Dd" is two runs of one letter, not "dd".
        while (i + n < f.size() && f[i + n] == c)
            ++n;
        i += n;

        // In "hh:mm" the "mm" means minutes, as the separator leaves lastLetter at 'h'. In
        // "hh:nn:mm" it means the month, because 'n' came between.
        const bool minutes = letter == 'm' && lastLetter == 'h' && n <= 2;
        lastLetter = letter;
        switch (minutes ? 'n' : letter) {
        // Qt counts Monday as 1 and Sunday as 7; the remainder by 7 puts Sunday at index 0, where
        // the name arrays start.
        case 'd':
            if (n <= 2)
                out += padded(date.day(), n);
            else
                out += (n == 3 ? fs.shortDayNames : fs.longDayNames)[date.dayOfWeek() % 7];
            break;
        case 'm':
            if (n <= 2)
                out += padded(date.month(), n);
            else
                out += (n == 3 ? fs.shortMonthNames : fs.longMonthNames)[date.month() - 1];
            break;
        case 'y':
            // One or two letters give two digits, three or more give four: 2005 becomes "05" or
            // "2005".
            out += n <= 2 ? padded(date.year() % 100, 2) : padded(date.year(), 4);
            break;
        case 'h':
            out += padded(time.hour(), std::min<qsizetype>(n, 2));
            break;
        case 'n':
            out += padded(time.minute(), std::min<qsizetype>(n, 2));
            break;
        case 's':
            out += padded(time.second(), std::min<qsizetype>(n, 2));
            break;
        case 'z':
            // Five milliseconds give "5" for "z" and "005" for "zzz".
            out += padded(time.msec(), std::min<qsizetype>(n, 3));
            break;
        default:
            // Other letters are copied in their own case; i already stands past the run, hence i -
            // n.
            out += QStringView(f).sliced(i - n, n);
        }
    }
    return out;
}

// Reads the strict number-and-separator texts of strToDate and strToTime.
class Scanner {
public:
    explicit Scanner(const QString& text) : s_(text) {
        while (pos_ < s_.size() && isBlank(s_[pos_]))
            ++pos_;
    }

    // The digit count, leading zeros included, lets scanDate() tell the year "24" from "0024".
    struct Number {
        int value;
        int digits;
    };
    std::optional<Number> number() {
        Number n{0, 0};
        while (pos_ < s_.size() && s_[pos_] >= u'0' && s_[pos_] <= u'9') {
            // Nine digits at most keep the value within an int; a tenth makes the number
            // unreadable.
            if (++n.digits > 9)
                return std::nullopt;
            n.value = n.value * 10 + (s_[pos_].unicode() - u'0');
            ++pos_;
        }
        if (n.digits == 0)
            return std::nullopt;
        return n;
    }

    bool skip(QChar c) {
        if (pos_ < s_.size() && s_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }

    // Only blanks are left.
    bool atEnd() {
        while (pos_ < s_.size() && isBlank(s_[pos_]))
            ++pos_;
        return pos_ == s_.size();
    }

private:
    static bool isBlank(QChar c) { return c == u' ' || c == u'\t'; }
    // Held by reference, so the text must outlive the Scanner.
    const QString& s_;
    qsizetype pos_ = 0;
};

enum class DateOrder { DMY, MDY, YMD };

// The first d, m or y outside quotes decides, so "'dia' mm/dd" is month first. A format with none
// of them counts as day first.
DateOrder dateOrder(const QString& shortDateFormat) {
    QChar quote;
    for (QChar c : shortDateFormat) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'"' || c == u'\'') {
            quote = c;
            continue;
        }
        switch (lowerAscii(c)) {
        case 'd':
            return DateOrder::DMY;
        case 'm':
            return DateOrder::MDY;
        case 'y':
            return DateOrder::YMD;
        }
    }
    return DateOrder::DMY;
}

std::optional<QDate> scanDate(const QString& text, const FormatSettings& fs, const QDate& today) {
    Scanner scan(text);
    const auto first = scan.number();
    if (!first || !scan.skip(fs.dateSeparator))
        return std::nullopt;
    const auto second = scan.number();
    if (!second)
        return std::nullopt;
    std::optional<Scanner::Number> third;
    // A second separator demands a third number, so "05/03/" is refused.
    if (scan.skip(fs.dateSeparator) && !(third = scan.number()))
        return std::nullopt;
    if (!scan.atEnd())
        return std::nullopt;

    int day, month;
    // The default year counts as four digits, so the two-digit rule below leaves it alone.
    Scanner::Number year{today.year(), 4};
    const DateOrder order = dateOrder(fs.shortDateFormat);
    if (!third) {
        // Without a year, year-first reads like month-first.
        day = order == DateOrder::DMY ? first->value : second->value;
        month = order == DateOrder::DMY ? second->value : first->value;
    } else if (order == DateOrder::DMY) {
        day = first->value, month = second->value, year = *third;
    } else if (order == DateOrder::MDY) {
        month = first->value, day = second->value, year = *third;
    } else {
        year = *first, month = second->value, day = third->value;
    }

    int y = year.value;
    // Moves a short year into the hundred years that start at base. If today is in 2024, base is
    // 1974: "74" gives 1974, while "73" first gives 1973, is below base and becomes 2073.
    if (year.digits <= 2) {
        const int base = today.year() - 50;
        y += base / 100 * 100;
        if (y < base)
            y += 100;
    }
    // isValid() also refuses days the month lacks, such as 29 February 2023.
    if (y < 1 || y > 9999 || !QDate::isValid(y, month, day))
        return std::nullopt;
    return QDate(y, month, day);
}

std::optional<QTime> scanTime(const QString& text, const FormatSettings& fs) {
    Scanner scan(text);
    const auto hour = scan.number();
    if (!hour || !scan.skip(fs.timeSeparator))
        return std::nullopt;
    const auto minute = scan.number();
    if (!minute)
        return std::nullopt;
    std::optional<Scanner::Number> second, msec;
    // Milliseconds are looked for only after seconds, so "10:20.5" fails at atEnd().
    if (scan.skip(fs.timeSeparator)) {
        if (!(second = scan.number()))
            return std::nullopt;
        if (scan.skip(u'.') && !(msec = scan.number()))
            return std::nullopt;
    }
    if (!scan.atEnd())
        return std::nullopt;

    const int s = second ? second->value : 0;
    const int ms = msec ? msec->value : 0;
    // The scanner accepts numbers of up to nine digits, so the ranges are checked here; "24:00" is
    // refused.
    if (hour->value > 23 || minute->value > 59 || s > 59 || ms > 999)
        return std::nullopt;
    return QTime(hour->value, minute->value, s, ms);
}

} // namespace

QString formatDateTime(const QString& f, const QDateTime& moment, const FormatSettings& fs) {
    const QDate date = moment.date();
    const QTime time = moment.time();
    return format(f, date.isValid() ? date : zeroDate, time.isValid() ? time : QTime(0, 0), fs);
}

QString formatDate(const QString& f, const QDate& date, const FormatSettings& fs) {
    return format(f, date.isValid() ? date : zeroDate, QTime(0, 0), fs);
}

QString formatTime(const QString& f, const QTime& time, const FormatSettings& fs) {
    // Date letters in a time format print the zero date, so "dd" gives "30".
    return format(f, zeroDate, time.isValid() ? time : QTime(0, 0), fs);
}

QDate strToDate(const QString& text, const FormatSettings& fs) {
    // Today's date matters only when the year is missing or has at most two digits.
    return strToDate(text, fs, QDate::currentDate());
}

QDate strToDate(const QString& text, const FormatSettings& fs, const QDate& today) {
    if (const auto date = scanDate(text, fs, today))
        return *date;
    throw ConversionError(QStringLiteral("'%1' is not a valid date").arg(text));
}

QTime strToTime(const QString& text, const FormatSettings& fs) {
    if (const auto time = scanTime(text, fs))
        return *time;
    throw ConversionError(QStringLiteral("'%1' is not a valid time").arg(text));
}

QString oneLine(const QString& text) {
    QString line = text;
    // Done before the loop, which would otherwise turn the pair into two blanks.
    line.replace(QLatin1String("\r\n"), QLatin1String(" "));
    for (QChar& c : line) {
        const QChar::Category kind = c.category();
        if (kind == QChar::Other_Control || kind == QChar::Separator_Line ||
            kind == QChar::Separator_Paragraph)
            c = ' ';
    }
    return line;
}

} // namespace lembrix::platform
