/*
 * Prepares one SQL text once and runs it as often as needed: bind(), then step() until it returns
 * false, reading columns in between. The column readers look at the current row, so they are valid
 * only after step() has returned true and before the next step or reset. Failures go through the
 * Database's fail(), so the Database must outlive the statement.
 */
#include "platform/db/statement.h"
#include "platform/db/database.h"
#include "platform/errors.h"

#include <sqlite3.h>

namespace lembrix::db {

Statement::Statement(Database& db, const QByteArray& sql) : db_(db) {
    const int rc = sqlite3_prepare_v3(db.handle(), sql.constData(), int(sql.size()),
                                      SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr);
    if (rc != SQLITE_OK)
        db.fail(rc);
    // Only white space or a comment: nothing to run, which no caller means.
    if (!stmt_)
        throw EngineError(QStringLiteral("No statement in \"%1\"").arg(QString::fromUtf8(sql)));
}

Statement::~Statement() {
    sqlite3_finalize(stmt_);
}

Statement& Statement::bind(const Values& values) {
    // SQLite refuses to bind to a statement in mid-run, and a reset alone keeps the old bindings.
    // Clearing them leaves NULL in any parameter beyond the values given.
    reset();
    sqlite3_clear_bindings(stmt_);
    // Parameters count from 1, whereas the columns in row() count from 0.
    int i = 1;
    for (const Value& v : values) {
        int rc = SQLITE_OK;
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so the values may be destroyed once bind()
        // returns.
        if (const auto* n = std::get_if<qint64>(&v))
            rc = sqlite3_bind_int64(stmt_, i, *n);
        else if (const auto* t = std::get_if<QByteArray>(&v))
            rc = sqlite3_bind_text(stmt_, i, t->constData(), int(t->size()), SQLITE_TRANSIENT);
        else if (const auto* b = std::get_if<Blob>(&v))
            rc = sqlite3_bind_blob(stmt_, i, b->bytes.constData(), int(b->bytes.size()),
                                   SQLITE_TRANSIENT);
        else
            rc = sqlite3_bind_null(stmt_, i);
        if (rc != SQLITE_OK)
            db_.fail(rc);
        ++i;
    }
    return *this;
}

bool Statement::step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE) {
        // Another step() after this would run the statement again from the start, with the same
        // bindings.
        sqlite3_reset(stmt_);
        return false;
    }
    // The reset keeps the failed step's error on the connection, so fail() can still read its
    // message.
    sqlite3_reset(stmt_);
    db_.fail(rc);
}

Values Statement::row(const std::vector<FieldDef>& fields) const {
    Values values(fields.size());
    for (int i = 0; i < int(fields.size()); ++i) {
        const int type = sqlite3_column_type(stmt_, i);
        // A NULL column keeps the blank that the vector was filled with.
        if (type == SQLITE_NULL)
            continue;
        // Only a whole number in a Date field stays a number; an integer 42 in a Text field
        // becomes the bytes "42".
        if (type == SQLITE_INTEGER && fields[i].kind == FieldKind::Date) {
            values[i] = qint64{sqlite3_column_int64(stmt_, i)};
        } else {
            // The text is fetched before its length, because fetching may convert the value and
            // change its byte count.
            const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
            values[i] = QByteArray(bytes, sqlite3_column_bytes(stmt_, i));
        }
    }
    return values;
}

QString Statement::text(int column) const {
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return QString::fromUtf8(bytes, sqlite3_column_bytes(stmt_, column));
}

QByteArray Statement::bytes(int column) const {
    return QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt_, column)),
                      sqlite3_column_bytes(stmt_, column));
}

bool Statement::isNull(int column) const {
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

qint64 Statement::integer(int column) const {
    return sqlite3_column_int64(stmt_, column);
}

void Statement::reset() {
    sqlite3_reset(stmt_);
}

} // namespace lembrix::db
