/*
 * Reads appointments out of the table for a range of days and adds incoming ones whose day and
 * time are still free. Dates and times cross the cursor as text, written and parsed with one
 * shared set of Brazilian formats. Existing rows are not changed: a clash is reported in the
 * result and the row skipped.
 */
#include "store/exchange/appointments.h"
#include "platform/db/cursor.h"
#include "platform/db/table_def.h"
#include "platform/db/value.h"
#include "platform/sys/formats.h"
#include "store/compromisso_table.h"

#include <set>
#include <utility>

namespace lembrix::store::exchange {

namespace {

const platform::FormatSettings& formats() {
    static const platform::FormatSettings fs = platform::FormatSettings::brazilianPortuguese();
    return fs;
}

} // namespace

int descriptionWidth() {
    // Taken from the table definition, so the limit follows the field's declared width.
    const db::TableDef& def = compromissoTable();
    return def.fields[def.indexOf(field::Descricao)].width;
}

QString dayText(const QDate& day) {
    // dayFilterAccepts() compares this text exactly, so with another pattern new rows would no
    // longer match a day written the old way.
    return platform::formatDate("d/m/yyyy", day, formats());
}

QString timeText(const QTime& time) {
    // The pattern has no seconds, so 14:56:10 and 14:56:50 give the same text and therefore clash
    // as keys.
    return platform::formatTime("hh:nn", time, formats());
}

QString fitDescription(const QString& text, bool* cut) {
    const QString flat = platform::oneLine(text);
    const int width = descriptionWidth();
    int count = 0;
    qsizetype end = 0;
    while (end < flat.size() && count < width) {
        // A surrogate pair counts as one character but takes two units. With a width of 100, 99
        // letters, an emoji and one more letter give 101 units kept and *cut true.
        end += flat[end].isHighSurrogate() && end + 1 < flat.size() ? 2 : 1;
        ++count;
    }
    *cut = end < flat.size();
    return flat.left(end);
}

std::vector<Appointment> readAppointments(const QString& dir, const QDate& from, const QDate& to) {
    db::Cursor table(compromissoTable(), formats());
    table.setDirectory(dir);
    table.open();
    std::vector<Appointment> all;
    for (bool more = table.hasRecord(); more; more = table.next()) {
        const QDate day = platform::strToDate(table.fieldText(field::DataKey), formats());
        // Both ends are included, and an invalid date leaves its end open.
        if ((from.isValid() && day < from) || (to.isValid() && day > to))
            continue;
        all.push_back({day, platform::strToTime(table.fieldText(field::Hora), formats()),
                       table.fieldText(field::Descricao)});
    }
    return all;
}

ImportResult addAppointments(const QString& dir, const std::vector<Incoming>& incoming) {
    db::Cursor table(compromissoTable(), formats());
    table.setDirectory(dir);
    table.open();
    // Commit is reached after the last row; an exception on the way leaves without it.
    db::Batch batch(table);

    // The key as the file compares it: the day, then the Hora text byte for byte.
    std::set<std::pair<qint64, QString>> taken;
    for (bool more = table.hasRecord(); more; more = table.next())
        taken.emplace(platform::strToDate(table.fieldText(field::DataKey), formats()).toJulianDay(),
                      table.fieldText(field::Hora));

    ImportResult result;
    for (const Incoming& in : incoming) {
        const Appointment& a = in.appointment;
        const QString day = dayText(a.day);
        const QString hora = timeText(a.time);
        // Accepted rows join the set as well, so of two incoming entries for the same day and
        // minute the first is added and the second skipped.
        if (!taken.emplace(a.day.toJulianDay(), hora).second) {
            result.skipped << QStringLiteral("%1: %2 %3 is already taken; \"%4\" skipped")
                                  .arg(in.where, day, hora, a.description);
            continue;
        }
        table.insert();
        table.setFieldText(field::Data, day);
        table.setFieldText(field::Hora, hora);
        // Stored as given; shortening with fitDescription() is left to the caller.
        table.setFieldText(field::Descricao, a.description);
        // Data and DataKey are set from the same text, which keeps the day filter and the key on
        // the same day.
        table.setFieldText(field::DataKey, day);
        table.post();
        ++result.added;
    }
    batch.commit();
    return result;
}

} // namespace lembrix::store::exchange
