/*
 * Adapts the appointments' agenda to the sync's table interface, with a key being the pair of a
 * day's Julian number and its hora. Writes turn the key into a slot, and rows turns slots back
 * into keys. begin must come before commit, which uses the batch unchecked.
 */
#include "sync/agenda_table.h"

namespace lembrix::sync {

namespace {

store::Slot slotOf(const Key& key) {
    return {QDate::fromJulianDay(key.first), key.second};
}

} // namespace

AgendaTable::AgendaTable(const QString& dir, const platform::FormatSettings& formats)
    : agenda_(dir, formats) {}

std::map<Key, QString> AgendaTable::rows() {
    std::map<Key, QString> rows;
    for (const store::Appointment& a : agenda_.all())
        rows[{a.slot.day.toJulianDay(), a.slot.hora}] = a.description;
    return rows;
}

void AgendaTable::begin() {
    batch_.emplace(agenda_);
}

void AgendaTable::commit() {
    batch_->commit();
    batch_.reset();
}

// Destroys the batch uncommitted; with no batch open this does nothing.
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
