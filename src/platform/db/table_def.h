#pragma once
// The constant description of one table: its file, fields, key and range field.
#include <QString>
#include <vector>

namespace lembrix::db {

enum class FieldKind { Text, Date };

struct FieldDef {
    QString name; // field name as the system addresses it
    FieldKind kind;
    int width;     // characters, not bytes
    bool required; // a post with this field blank is refused (DatabaseError)
};

struct TableDef {
    QString fileName;             // e.g. "lembrix.db"
    QString sqlName;              // the table's name inside the file
    std::vector<FieldDef> fields; // in column order
    std::vector<int> keyFields;   // the unique key, in order (indexes into fields)
    int rangeField = -1;          // field with an index for exact-match ranges

    int indexOf(const QString& field) const; // -1 when absent (case-insensitive)
};

// The absolute path of the table's file in a database directory: empty is the
// current directory, a relative one is taken from the current directory.
QString tableFilePath(const TableDef& def, const QString& dir);

} // namespace lembrix::db
