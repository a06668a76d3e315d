#include "store/exchange/wall_time.h"

#include <algorithm>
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
    icaltimetype floating = t;
    floating.zone = nullptr;
    return momentOfWallTime(icaltime_as_timet(floating), [zone](qint64 moment) {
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
