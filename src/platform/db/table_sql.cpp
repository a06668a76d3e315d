/*
 * Assembles the SQL texts of a table from its quoted column and key names. The constructor first
 * gathers the lists, then joins them into the selects, insert, update and delete. Parameter
 * numbers fix the order in which a caller must bind its values, so changing a text here can change
 * what has to be bound.
 */
#include "platform/db/table_sql.h"

#include <QStringList>

namespace lembrix::db {

namespace {

// Doubling inner quotes keeps the name one identifier: a"b becomes "a""b".
QString quoted(const QString& name) {
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
           QLatin1Char('"');
}

// params(1, 3) gives "?1, ?2, ?3".
QString params(int first, int count) {
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << QStringLiteral("?%1").arg(first + i);
    return list.join(QStringLiteral(", "));
}

} // namespace

TableSql::TableSql(const TableDef& def) {
    QStringList columns, keys, ascending, descending, matchKey;
    for (const FieldDef& f : def.fields)
        columns << quoted(f.name);
    const int n = int(def.fields.size());
    for (int i = 0; i < int(def.keyFields.size()); ++i) {
        const QString k = quoted(def.fields[def.keyFields[i]].name);
        keys << k;
        ascending << k;
        descending << k + QStringLiteral(" DESC");
        // The update binds the n new values first, so the old key follows them: with five fields
        // its first part is ?6. IS, unlike =, also matches NULL.
        matchKey << QStringLiteral("%1 IS ?%2").arg(k).arg(n + 1 + i);
    }
    const QString table = quoted(def.sqlName);
    const QString select = QStringLiteral("SELECT %1 FROM %2").arg(columns.join(", "), table);
    const QString order = QStringLiteral(" ORDER BY ") + ascending.join(", ");
    // Compares the key as a row value, field by field from the left; two fields give ("a", "b") >=
    // (?1, ?2).
    auto keyCompare = [&](const char* op, int count) {
        return QStringLiteral(" WHERE (%1) %2 (%3)")
            .arg(QStringList(keys.mid(0, count)).join(", "), QLatin1String(op), params(1, count));
    };

    // Index 0 has no condition, so the index equals the number of key values to bind.
    selectFrom.push_back((select + order).toUtf8());
    for (int p = 1; p <= keys.size(); ++p)
        selectFrom.push_back((select + keyCompare(">=", p) + order).toUtf8());
    selectAfter = (select + keyCompare(">", int(keys.size())) + order).toUtf8();
    selectLast = (select + QStringLiteral(" ORDER BY ") + descending.join(", ")).toUtf8();
    if (def.rangeField >= 0)
        selectRange =
            (select +
             QStringLiteral(" WHERE %1 IS ?1").arg(quoted(def.fields[def.rangeField].name)) + order)
                .toUtf8();
    insert = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                 .arg(table, columns.join(", "), params(1, n))
                 .toUtf8();
    QStringList assign;
    for (int i = 0; i < n; ++i)
        assign << QStringLiteral("%1 = ?%2").arg(columns[i]).arg(i + 1);
    update = QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                 .arg(table, assign.join(", "), matchKey.join(" AND "))
                 .toUtf8();
    // The delete binds nothing but the key, so its numbers start at ?1, unlike matchKey.
    QStringList matchFirst;
    for (int i = 0; i < keys.size(); ++i)
        matchFirst << QStringLiteral("%1 IS ?%2").arg(keys[i]).arg(i + 1);
    remove =
        QStringLiteral("DELETE FROM %1 WHERE %2").arg(table, matchFirst.join(" AND ")).toUtf8();
}

} // namespace lembrix::db
