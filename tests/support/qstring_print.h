#pragma once
// How GoogleTest shows a QString in a failure message: quoted, as UTF-8.
#include <QString>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
