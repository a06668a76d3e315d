#include "store/exchange/wall_time.h"

#include <algorithm>
#include <chrono>
#include <optional>

namespace lembrix::store::exchange {

qint64 momentOfWallTime(qint64 wall, const std::function<int(qint64)>& offsetAt) {
    // A day either side no zone changes its offset twice: the offsets in
    // force before and after any change that touches this wall time.
    constexpr qint64 day = qint64{24} * 60 * 60;
    const int before = offsetAt(wall - day), after = offsetAt(wall + day);
    std::optional<qint64> first;
    for (const int offset : {before, after})
        if (offsetAt(wall - offset) == offset)
            first = std::min(first.value_or(wall - offset), wall - offset);
    return first.value_or(wall - before); // in the gap
}

qint64 momentOf(const icaltimetype& t) {
    auto* zone = const_cast<icaltimezone*>(t.zone);
    // The wall time counted as if it were UTC, in any year iCalendar writes
    // (libical's own count gives up before 1902).
    using namespace std::chrono;
    const sys_days day{year(t.year) / month(unsigned(t.month)) / std::chrono::day(unsigned(t.day))};
    const qint64 wall = qint64(day.time_since_epoch().count()) * 24 * 60 * 60 +
                        (t.is_date ? 0 : t.hour * 3600 + t.minute * 60 + t.second);
    return momentOfWallTime(wall, [zone](qint64 moment) {
        icaltimetype utc = icaltime_from_timet_with_zone(time_t(moment), 0, nullptr);
        int daylight = 0;
        return icaltimezone_get_utc_offset_of_utc_time(zone, &utc, &daylight);
    });
}

QDateTime localMoment(const QDate& day, const QTime& time) {
    const auto offsetAt = [](qint64 moment) {
        return QDateTime::fromSecsSinceEpoch(moment, Qt::LocalTime).offsetFromUtc();
    };
    const qint64 wall = QDateTime(day, time, Qt::UTC).toSecsSinceEpoch();
    return QDateTime::fromSecsSinceEpoch(momentOfWallTime(wall, offsetAt), Qt::UTC);
}

} // namespace lembrix::store::exchange
