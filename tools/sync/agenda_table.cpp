#include "sync/agenda_table.h"
#include "platform/errors.h"
#include "store/compromisso_table.h"

namespace lembrix::sync {

namespace {

store::Slot slotOf(const Key& key) {
    return {QDate::fromJulianDay(key.first), key.second};
}

} // namespace

AgendaTable::AgendaTable(const QString& dir, const platform::FormatSettings& formats)
    : formats_(formats), agenda_(dir, formats) {}

std::map<Key, QString> AgendaTable::rows() {
    std::map<Key, QString> rows;
    for (const store::Appointment& a : agenda_.all()) {
        if (!a.slot.day.isValid())
            refuseDayKey();
        rows[{a.slot.day.toJulianDay(), a.slot.hora}] = a.description;
    }
    return rows;
}

// Another program stored a day key that is not a day: no key to sync it by.
// The run stops with the reader's own words about the text.
void AgendaTable::refuseDayKey() {
    db::Cursor& table = agenda_.searchCursor();
    table.refilter();
    for (bool more = table.hasRecord(); more; more = table.next())
        platform::strToDate(table.fieldText(store::field::DataKey), formats_);
    throw ConversionError(QStringLiteral("a day key of the table is not a day"));
}

void AgendaTable::begin() {
    batch_.emplace(agenda_);
}

void AgendaTable::commit() {
    batch_->commit();
    batch_.reset();
}

void AgendaTable::rollback() {
    batch_.reset();
}

void AgendaTable::put(const Key& key, const QString& description) {
    store::Appointment a;
    a.slot = slotOf(key);
    a.description = description;
    agenda_.put(a);
}

void AgendaTable::remove(const Key& key) {
    agenda_.remove(slotOf(key));
}

} // namespace lembrix::sync
