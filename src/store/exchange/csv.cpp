/*
 * Turns appointments into semicolon-separated text and back. Reading decodes the bytes, cuts the
 * whole text into numbered lines of fields, checks the header and then converts line by line into
 * the result. A line that does not fit ends the read with an ExchangeError, so a caller gets a
 * complete Parsed or none. The line numbers are carried along from the split because refusals,
 * notes and the appointments' `where` quote them.
 */
#include "store/exchange/csv.h"

#include <QRegularExpression>
#include <QStringDecoder>

namespace lembrix::store::exchange {

namespace {

const QString header = QStringLiteral("data;hora;descricao");

QString quoted(const QString& text) {
    // Text with none of these characters goes out as it is; otherwise `a "b"; c` becomes `"a
    // ""b""; c"`, which split() turns back into the same text.
    if (!text.contains(QRegularExpression(QStringLiteral("[;\"\r\n]"))))
        return text;
    QString q = text;
    q.replace('"', QLatin1String("\"\""));
    return '"' + q + '"';
}

struct Line {
    int number; // where the line begins, counting from 1
    QStringList fields;
};

[[noreturn]] void refuse(int line, const QString& why) {
    throw ExchangeError(QStringLiteral("line %1: %2").arg(line).arg(why));
}

// Splits the text into lines of fields; a quoted field may hold line breaks.
std::vector<Line> split(const QString& text) {
    std::vector<Line> lines;
    int number = 1;
    qsizetype i = 0;
    while (i < text.size()) {
        Line line{number, {}};
        QString field;
        bool ended = false;
        while (!ended) {
            // A quote opens a quoted field only at its start; in `ab"c` it is an ordinary
            // character.
            if (i < text.size() && text[i] == '"' && field.isEmpty()) {
                // `number` moves on with the line breaks inside the quotes, so the opening line is
                // kept for the message.
                const int opened = number;
                for (++i;; ++i) {
                    if (i >= text.size())
                        refuse(opened, QStringLiteral("a quoted description is not closed"));
                    // The doubled quote is tested first; otherwise its first half would be taken
                    // for the closing quote.
                    if (text[i] == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                        field += '"';
                        ++i;
                    } else if (text[i] == '"') {
                        ++i;
                        break;
                    } else {
                        if (text[i] == '\n')
                            ++number;
                        field += text[i];
                    }
                }
                // After the closing quote only ';', a line end or the end of the text may follow.
                // The character is left in place for the tests below to handle.
                if (i < text.size() && text[i] != ';' && text[i] != '\n' &&
                    !(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
                    refuse(number, QStringLiteral("text follows a closing quote"));
            }
            // The end of the text closes the last line too, so a final line break is optional and
            // gives no extra empty line.
            if (i >= text.size() || text[i] == '\n') {
                ended = true;
            } else if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ended = true;
                ++i;
            } else if (text[i] == ';') {
                line.fields << field;
                field.clear();
            } else {
                field += text[i];
            }
            ++i;
        }
        line.fields << field;
        ++number;
        lines.push_back(std::move(line));
    }
    return lines;
}

// An impossible date such as 31/2/2024 fits the pattern but still gives an invalid QDate, so
// callers need to test only isValid().
QDate dayOf(const QString& text) {
    static const QRegularExpression form(QStringLiteral("^(\\d{1,2})/(\\d{1,2})/(\\d{4})$"));
    const QRegularExpressionMatch m = form.match(text.trimmed());
    return m.hasMatch() ? QDate(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt())
                        : QDate();
}

// The hour may have one digit but the minute needs two: "9:05" is read, "9:5" and "24:00" give an
// invalid time.
QTime timeOf(const QString& text) {
    static const QRegularExpression form(QStringLiteral("^(\\d{1,2}):(\\d{2})$"));
    const QRegularExpressionMatch m = form.match(text.trimmed());
    return m.hasMatch() ? QTime(m.captured(1).toInt(), m.captured(2).toInt()) : QTime();
}

} // namespace

QByteArray writeCsv(const std::vector<Appointment>& appointments) {
    QString text = header + '\n';
    for (const Appointment& a : appointments)
        text += dayText(a.day) + ';' + timeText(a.time) + ';' + quoted(a.description) + '\n';
    return text.toUtf8();
}

Parsed readCsv(const QByteArray& data) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(data);
    if (utf8.hasError())
        throw ExchangeError(QStringLiteral("the file is not UTF-8 text"));
    // trimmed() does not remove a byte order mark, so one left here would make the header
    // comparison fail.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);

    // The whole text is split before the header is checked, so an unclosed quote further down is
    // reported ahead of a wrong header.
    const std::vector<Line> lines = split(text);
    if (lines.empty() ||
        lines.front().fields.join(';').trimmed().compare(header, Qt::CaseInsensitive) != 0)
        refuse(1, QStringLiteral("the file does not begin with the header %1").arg(header));

    Parsed parsed;
    for (size_t n = 1; n < lines.size(); ++n) {
        const Line& line = lines[n];
        if (line.fields.size() == 1 && line.fields[0].trimmed().isEmpty())
            continue;
        if (line.fields.size() != 3)
            refuse(line.number,
                   QStringLiteral("%1 fields where %2 has 3").arg(line.fields.size()).arg(header));
        const QDate day = dayOf(line.fields[0]);
        if (!day.isValid())
            refuse(line.number,
                   QStringLiteral("'%1' is not a date (d/m/yyyy)").arg(line.fields[0]));
        const QTime time = timeOf(line.fields[1]);
        if (!time.isValid())
            refuse(line.number, QStringLiteral("'%1' is not a time (hh:nn)").arg(line.fields[1]));
        const QString where = QStringLiteral("line %1").arg(line.number);
        bool cut = false;
        const QString description = fitDescription(line.fields[2], &cut);
        if (cut)
            parsed.notes << QStringLiteral("%1: the description is cut to %2 characters")
                                .arg(where)
                                .arg(descriptionWidth());
        parsed.appointments.push_back({{day, time, description}, where});
    }
    return parsed;
}

} // namespace lembrix::store::exchange
