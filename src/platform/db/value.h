#pragma once
// A field's value as the file stores it: blank, a whole number (a Date field's
// Julian day), UTF-8 text or bytes kept as a BLOB. std::variant orders them as
// SQLite does: blank first, then numbers, then text, then BLOBs, each of the
// last two compared byte for byte.
#include "platform/db/table_def.h"
#include "platform/sys/formats.h"

#include <QByteArray>
#include <QString>
#include <variant>
#include <vector>

namespace lembrix::db {

struct Blob {
    QByteArray bytes;
    bool operator==(const Blob&) const = default;
    bool operator<(const Blob& other) const { return bytes < other.bytes; }
};

using Value = std::variant<std::monostate, qint64, QByteArray, Blob>;
using Values = std::vector<Value>;

inline bool isBlank(const Value& v) {
    return std::holds_alternative<std::monostate>(v);
}

// The field text of a stored value; empty for a blank one.
QString valueText(const FieldDef& field, const Value& value, const platform::FormatSettings& fs);
// A text converted to the field's kind; an empty text is blank. ConversionError
// when a Date field cannot read it.
Value textValue(const FieldDef& field, const QString& text, const platform::FormatSettings& fs);
// Unicode code points, so that "ç" and an emoji count one each.
int characterCount(const QString& text);

} // namespace lembrix::db
