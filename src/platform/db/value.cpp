/*
 * Converts between stored values and the text a person reads or types, with dates held as Julian
 * day numbers.
 */
#include "platform/db/value.h"

#include <QDate>

namespace lembrix::db {

QString valueText(const FieldDef& field, const Value& value, const platform::FormatSettings& fs) {
    if (const auto* day = std::get_if<qint64>(&value)) {
        if (field.kind == FieldKind::Date)
            return platform::formatDate(fs.shortDateFormat, QDate::fromJulianDay(*day), fs);
        return QString::number(*day);
    }
    if (const auto* text = std::get_if<QByteArray>(&value))
        return QString::fromUtf8(*text);
    if (const auto* blob = std::get_if<Blob>(&value))
        return QString::fromUtf8(blob->bytes);
    return {};
}

Value textValue(const FieldDef& field, const QString& text, const platform::FormatSettings& fs) {
    // Tested before the kind, so an empty text in a Date field is blank and not a ConversionError.
    if (text.isEmpty())
        return {};
    // With day-first settings, "01/01/2000" is stored as 2451545.
    if (field.kind == FieldKind::Date)
        return qint64{platform::strToDate(text, fs).toJulianDay()};
    return text.toUtf8();
}

int characterCount(const QString& text) {
    int count = 0;
    // A character beyond U+FFFF takes two QChars; skipping the low one makes "a" plus an emoji,
    // three QChars, count 2.
    for (const QChar c : text)
        if (!c.isLowSurrogate())
            ++count;
    return count;
}

} // namespace lembrix::db
