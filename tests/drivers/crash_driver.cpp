// Saves appointments through the store in a loop and, after each post has
// returned, writes its number to stdout: what the caller may count on. The
// caller kills it at a random moment.
//   crash_driver DIR FIRST
#include "platform/sys/formats.h"
#include "store/compromisso_table.h"

#include <QDate>
#include <cstdio>
#include <unistd.h>

using namespace lembrix;

int main(int argc, char* argv[]) {
    if (argc != 3)
        return 2;
    const QString dir = QString::fromLocal8Bit(argv[1]);
    const long first = std::atol(argv[2]);
    const auto formats = platform::FormatSettings::brazilianPortuguese();
    db::Cursor cursor(store::compromissoTable(), formats);
    cursor.setDirectory(dir);
    cursor.open();
    for (long n = first;; ++n) {
        const QDate day = QDate(2000, 1, 1).addDays(n / 1440);
        const QString dayText = QString("%1/%2/%3").arg(day.day()).arg(day.month()).arg(day.year());
        const QString time =
            QString("%1:%2").arg(n % 1440 / 60, 2, 10, QChar('0')).arg(n % 60, 2, 10, QChar('0'));
        cursor.insert();
        cursor.setFieldText(store::field::Data, dayText);
        cursor.setFieldText(store::field::DataKey, dayText);
        cursor.setFieldText(store::field::Hora, time);
        cursor.setFieldText(store::field::Descricao, QString("Compromisso %1 çé").arg(n));
        cursor.post();
        const std::string ack = std::to_string(n) + "\n";
        if (write(STDOUT_FILENO, ack.data(), ack.size()) != ssize_t(ack.size()))
            return 1;
    }
}
