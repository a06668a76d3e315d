/*
 * Carries appointments between table rows and the structures that import and export use. Both
 * reading functions pass each row through one conversion: one throws at the first bad row, the
 * other collects the reasons and goes on. Adding first loads the keys in the table, then inserts
 * what is free and commits once. Reading and writing share one set of format settings, so stored
 * texts parse back the same way.
 */
#include "store/exchange/appointments.h"
#include "platform/db/cursor.h"
#include "platform/db/table_def.h"
#include "platform/db/value.h"
#include "platform/sys/formats.h"
#include "store/compromisso_table.h"
#include "store/exchange/icalendar.h"

#include <optional>
#include <set>
#include <utility>

namespace lembrix::store::exchange {

namespace {

// Fixed to one locale, whatever the machine uses: 3/4/2024 is 3 April on every system.
const platform::FormatSettings& formats() {
    static const platform::FormatSettings fs = platform::FormatSettings::brazilianPortuguese();
    return fs;
}

} // namespace

int descriptionWidth() {
    const db::TableDef& def = compromissoTable();
    return def.fields[def.indexOf(field::Descricao)].width;
}

QString dayText(const QDate& day) {
    return platform::formatDate("d/m/yyyy", day, formats());
}

// Seconds are dropped, so 09:30:10 and 09:30:40 both become "09:30" and compete for one key.
QString timeText(const QTime& time) {
    return platform::formatTime("hh:nn", time, formats());
}

QString fitDescription(const QString& text, bool* cut) {
    const QString flat = platform::oneLine(text);
    const int width = descriptionWidth();
    int count = 0;
    qsizetype end = 0;
    // Counts a surrogate pair as one character and never splits it. With 99 letters, an emoji and
    // "x", the loop stops at count 100 and end 101 of 102 units, so the "x" is cut.
    while (end < flat.size() && count < width) {
        end += flat[end].isHighSurrogate() && end + 1 < flat.size() ? 2 : 1;
        ++count;
    }
    *cut = end < flat.size();
    return flat.left(end);
}

namespace {

// The current row as export reads it, or why it cannot be: a day or time that
// cannot be read, a description that iCalendar cannot carry.
std::optional<Appointment> rowOf(db::Cursor& table, QString* why) {
    const QString data = table.fieldText(field::Data), hora = table.fieldText(field::Hora),
                  descricao = table.fieldText(field::Descricao);
    const QString row = QStringLiteral("the appointment %1 %2 \"%3\"")
                            .arg(data, hora, platform::oneLine(descricao));
    try {
        // The day comes from DataKey; the Data text serves only to name the row in messages. The
        // description stays as stored, neither flattened nor cut.
        Appointment a{platform::strToDate(table.fieldText(field::DataKey), formats()),
                      platform::strToTime(hora, formats()), descricao};
        // Position 0 is a hit and -1 means none. A NUL at index 2 is reported as U+0000, character
        // 3.
        if (const qsizetype at = uncarriedCharacter(descricao); at >= 0) {
            *why = QStringLiteral("%1 holds a control character (U+%2, character %3 of its "
                                  "description) that no export can carry")
                       .arg(row)
                       .arg(descricao[at].unicode(), 4, 16, QChar('0'))
                       .arg(at + 1);
            return std::nullopt;
        }
        return a;
    } catch (const ConversionError& e) {
        *why = QStringLiteral("%1 cannot be read: %2").arg(row, e.message());
        return std::nullopt;
    }
}

} // namespace

std::vector<Appointment> readAppointments(const QString& dir, const QDate& from, const QDate& to) {
    db::Cursor table(compromissoTable(), formats());
    table.setDirectory(dir);
    table.open();
    std::vector<Appointment> all;
    for (bool more = table.hasRecord(); more; more = table.next()) {
        QString why;
        const std::optional<Appointment> a = rowOf(table, &why);
        // Tested before the date window, so an unreadable row outside the requested days still
        // stops the export.
        if (!a)
            throw ExchangeError(why);
        if ((from.isValid() && a->day < from) || (to.isValid() && a->day > to))
            continue;
        all.push_back(*a);
    }
    return all;
}

QStringList unexportableRows(const QString& dir) {
    db::Cursor table(compromissoTable(), formats());
    table.setDirectory(dir);
    table.open();
    QStringList problems;
    for (bool more = table.hasRecord(); more; more = table.next()) {
        QString why;
        if (!rowOf(table, &why))
            problems << why;
    }
    return problems;
}

ImportResult addAppointments(const QString& dir, const std::vector<Incoming>& incoming) {
    db::Cursor table(compromissoTable(), formats());
    table.setDirectory(dir);
    table.open();
    db::Batch batch(table);

    // The key as the file compares it: the day, then the Hora text byte for byte.
    std::set<std::pair<qint64, QString>> taken;
    // Hora is kept as raw text: a stored "09:30:00" does not block an incoming "09:30". A DataKey
    // that cannot be parsed throws from here, before any insert.
    for (bool more = table.hasRecord(); more; more = table.next())
        taken.emplace(platform::strToDate(table.fieldText(field::DataKey), formats()).toJulianDay(),
                      table.fieldText(field::Hora));

    ImportResult result;
    for (const Incoming& in : incoming) {
        const Appointment& a = in.appointment;
        const QString day = dayText(a.day);
        const QString hora = timeText(a.time);
        // One call both tests the key and claims it, so of two incoming appointments for the same
        // day and minute the first is added and the second reported.
        if (!taken.emplace(a.day.toJulianDay(), hora).second) {
            result.skipped << QStringLiteral("%1: %2 %3 is already taken; \"%4\" skipped")
                                  .arg(in.where, day, hora, a.description);
            continue;
        }
        table.insert();
        // Data and DataKey are set from the same text, so they cannot disagree. The description
        // goes in as given; fitting it to the field is left to the caller.
        table.setFieldText(field::Data, day);
        table.setFieldText(field::Hora, hora);
        table.setFieldText(field::Descricao, a.description);
        table.setFieldText(field::DataKey, day);
        table.post();
        ++result.added;
    }
    // Reached only when every insert succeeded; an exception earlier leaves the batch uncommitted
    // and the counts unreturned.
    batch.commit();
    return result;
}

} // namespace lembrix::store::exchange
