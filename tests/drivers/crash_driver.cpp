// Works on the appointment table in a loop until it is killed, writing to
// stdout what the caller may count on, one line at a time, unbuffered:
//   crash_driver save DIR FIRST   as the program: its two cursors open, one save
//                                 at a time; "b N" before the save of number N
//                                 begins, "a N" once post has returned
//   crash_driver write DIR FIRST  as lembrix-db import, again and again: opens,
//                                 saves three in one transaction, closes; "b N"
//                                 before, "a N", "a N+1", "a N+2" after the commit
//   crash_driver read DIR         as lembrix-db list: opens, reads the whole
//                                 table, closes; "r COUNT" after each read
// Appointment number N is the day 1/1/2000 + N / 1440, at minute N % 1440.
#include "platform/errors.h"
#include "platform/sys/formats.h"
#include "store/compromisso_table.h"

#include <QDate>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>

using namespace lembrix;

namespace {

const platform::FormatSettings& formats() {
    static const auto fs = platform::FormatSettings::brazilianPortuguese();
    return fs;
}

void say(const std::string& line) {
    const std::string text = line + "\n";
    if (write(STDOUT_FILENO, text.data(), text.size()) != ssize_t(text.size()))
        _exit(1);
}

std::unique_ptr<db::Cursor> openCursor(const QString& dir) {
    auto cursor = std::make_unique<db::Cursor>(store::compromissoTable(), formats());
    cursor->setDirectory(dir);
    cursor->open();
    return cursor;
}

void insert(db::Cursor& cursor, long n) {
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
}

// Runs `step` again while another process holds the table past the busy
// wait, as a person presses Save again: on a loaded machine a wait can run
// out, and a table held for a while is no lost save.
template <class Step> auto untilNotLocked(Step step) {
    for (;;) {
        try {
            return step();
        } catch (const EngineError& e) {
            if (e.cause() != EngineError::Cause::Locked)
                throw;
        }
    }
}

[[noreturn]] void save(const QString& dir, long first) {
    // Opened as the main window opens them: the day cursor, then the alarm cursor.
    auto table = untilNotLocked([&] { return openCursor(dir); });
    auto tableAlarm = untilNotLocked([&] { return openCursor(dir); });
    table->afterPost = [&] {
        tableAlarm->setKey();
        tableAlarm->setFieldText(store::field::DataKey, "1/1/2000");
        tableAlarm->setFieldText(store::field::Hora, "00:00:00");
        tableAlarm->gotoNearest();
    };
    for (long n = first;; ++n) {
        say("b " + std::to_string(n));
        try {
            untilNotLocked([&] {
                if (table->state() == db::Cursor::State::Inserting)
                    table->post(); // the same record, refused before
                else
                    insert(*table, n);
            });
        } catch (const AfterPostError&) {
            // Stored; only the alarm cursor's search after it failed.
        }
        say("a " + std::to_string(n));
    }
}

[[noreturn]] void writeBatches(const QString& dir, long first) {
    for (long n = first;; n += 3) {
        say("b " + std::to_string(n));
        untilNotLocked([&] {
            auto table = openCursor(dir);
            db::Batch batch(*table);
            for (long k = n; k < n + 3; ++k)
                insert(*table, k);
            batch.commit();
        });
        for (long k = n; k < n + 3; ++k)
            say("a " + std::to_string(k));
        usleep(5000);
    }
}

[[noreturn]] void read(const QString& dir) {
    for (;;) {
        const long count = untilNotLocked([&] {
            auto table = openCursor(dir);
            long read = 0;
            for (bool more = table->hasRecord(); more; more = table->next())
                ++read;
            return read;
        });
        say("r " + std::to_string(count));
        usleep(5000);
    }
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc < 3)
        return 2;
    const QString dir = QString::fromLocal8Bit(argv[2]);
    try {
        if (argc == 4 && std::strcmp(argv[1], "save") == 0)
            save(dir, std::atol(argv[3]));
        if (argc == 4 && std::strcmp(argv[1], "write") == 0)
            writeBatches(dir, std::atol(argv[3]));
        if (argc == 3 && std::strcmp(argv[1], "read") == 0)
            read(dir);
    } catch (const Error& e) {
        std::fprintf(stderr, "crash_driver: %s\n", e.what());
        return 1;
    }
    return 2;
}
