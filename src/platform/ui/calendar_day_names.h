#pragma once
// A drop-down calendar heads its columns with the program's own short weekday
// names, as the month calendar does ("dom", not the locale's "dom.").
#include <QString>
#include <array>

class QCalendarWidget;

namespace lembrix::platform {

// `shortNames` from Sunday on, as the format settings hold them.
void headWithDayNames(QCalendarWidget* calendar, const std::array<QString, 7>& shortNames);

} // namespace lembrix::platform
