// Makes a table of N appointments for the performance script, eight a day,
// centred on today so that today and the next appointment are in it.
//   make_table DIR N
#include "table_fill.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_table DIR N\n");
        return 2;
    }
    const qint64 n = QByteArray(argv[2]).toLongLong();
    constexpr int perDay = 8;
    const QDate first = QDate::currentDate().addDays(-n / perDay / 2);
    lembrix::bench::fillTable(QString::fromLocal8Bit(argv[1]), n, first, perDay);
    return 0;
}
