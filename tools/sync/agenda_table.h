#pragma once
// The appointment table as the sync reads and writes it: through the
// appointments' agenda, its batch, its whole-table read and its put and
// remove of a slot, as the program's own saves go.
#include "store/agenda.h"
#include "sync/apply.h"

#include <optional>

namespace lembrix::sync {

class AgendaTable : public TableWriter {
public:
    // The table in `dir`, opened at the first read or batch.
    AgendaTable(const QString& dir, const platform::FormatSettings& formats);

    // ConversionError when a row's day key is not a day.
    std::map<Key, QString> rows() override;
    void begin() override;
    void commit() override;
    void rollback() override;
    void put(const Key& key, const QString& description) override;
    void remove(const Key& key) override;

private:
    store::Agenda agenda_;
    std::optional<store::Agenda::Batch> batch_;
};

} // namespace lembrix::sync
