#pragma once
// The SQL texts of one table, built once from its constant TableDef: identifiers
// come only from the TableDef, every value is a bound parameter.
#include "platform/db/table_def.h"

#include <QByteArray>
#include <vector>

namespace lembrix::db {

struct TableSql {
    explicit TableSql(const TableDef& def);

    std::vector<QByteArray> selectFrom; // [p]: at or after the first p key fields, key order
    QByteArray selectAfter;             // after the whole key, key order
    QByteArray selectLast;              // whole table, reverse key order
    QByteArray selectRange;             // range field equal to ?1, key order
    QByteArray insert;                  // every field, in order
    QByteArray update;                  // every field, then the old key
    QByteArray remove;                  // by key
};

} // namespace lembrix::db
