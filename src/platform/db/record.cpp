/*
 * Holds one row as texts and finds them by field name, refusing an unknown name with
 * DatabaseError.
 */
#include "platform/db/cursor.h"
#include "platform/errors.h"

namespace lembrix::db {

Record::Record(const TableDef* def, std::vector<QString> texts)
    : def_(def), texts_(std::move(texts)) {
    // Cuts or pads the texts to one per field, so an index from indexOf() fits texts_.
    if (def_ && texts_.size() != def_->fields.size())
        texts_.resize(def_->fields.size());
}

QString Record::text(const QString& field) const {
    const int i = def_ ? def_->indexOf(field) : -1;
    if (i < 0)
        throw DatabaseError(QStringLiteral("Field '%1' not found").arg(field));
    return texts_[i];
}

bool Record::isBlank(const QString& field) const {
    return text(field).isEmpty();
}

} // namespace lembrix::db
