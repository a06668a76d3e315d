#pragma once
// Appointments as UTF-8 text: a header line "data;hora;descricao", then one line
// per appointment with the day and time texts the table stores. A description
// holding ';', '"' or a line break is quoted, its quotes doubled.
#include "store/exchange/appointments.h"

#include <QByteArray>

namespace lembrix::store::exchange {

QByteArray writeCsv(const std::vector<Appointment>& appointments);

// Reads every line, or refuses the whole text (ExchangeError naming the line).
// Blank lines are passed over; "\n" and "\r\n" both end a line.
Parsed readCsv(const QByteArray& data);

} // namespace lembrix::store::exchange
