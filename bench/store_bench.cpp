// The day filter's re-apply, the nearest search and a durable post, on tables
// of 1,000 to 1,000,000 appointments. The tables are built once with a bulk
// insert and kept in $TMPDIR/lembrix-bench between runs.
#include "platform/db/cursor.h"
#include "platform/sys/formats.h"
#include "store/agenda.h"
#include "store/compromisso_table.h"
#include "table_fill.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

using namespace lembrix;
namespace field = store::field;
using bench::dayText;
using bench::openRaw;

namespace {

// Times two ways of reading and writing the same appointment table: raw cursors (Cursors) and the
// agenda (AgendaOn). Both get their directory from tableDir, which reuses a table already on disk
// or builds it, so that work happens before the timed loop. The post benchmark writes into the
// shared table, and the next tableDir call for that size deletes its rows. Searches step through
// the built days in a scattered order, and the cursor benchmarks check their result after the
// loop.
constexpr int perDay = 8;
const QDate firstDay(2000, 1, 1);
// The largest table, 1,000,000 rows at 8 a day, spans 125,000 days and ends in 2342, so a delete
// from this day on leaves its built rows alone.
const QDate postDay(2400, 1, 1); // beyond every built day; posts land here

// Stays at -1 when the query fails, for example because the table is missing; that matches no
// wanted size, so tableDir rebuilds.
qint64 count(sqlite3* db) {
    sqlite3_stmt* st = nullptr;
    qint64 n = -1;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM Compromisso", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        n = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return n;
}

// The directory of a table of n appointments, 8 a day from 1/1/2000 on.
QString tableDir(qint64 n) {
    const QString dir = QDir::tempPath() + QStringLiteral("/lembrix-bench/%1").arg(n);
    const QString path = dir + "/lembrix.db";
    if (QFile::exists(path)) {
        sqlite3* db = openRaw(path);
        sqlite3_stmt* drop = nullptr; // what earlier post runs left
        sqlite3_prepare_v2(db, "DELETE FROM Compromisso WHERE DataKey >= ?1", -1, &drop, nullptr);
        // DataKey holds Julian day numbers, as fillTable binds them, so the cut-off is bound as an
        // integer.
        sqlite3_bind_int64(drop, 1, postDay.toJulianDay());
        sqlite3_step(drop);
        sqlite3_finalize(drop);
        // fillTable inserts in one transaction, so an interrupted build leaves no partial rows and
        // fails this count.
        const bool ready = count(db) == n;
        sqlite3_close(db);
        if (ready)
            return dir;
        QFile::remove(path);
    }
    QDir().mkpath(dir);
    bench::fillTable(dir, n, firstDay, perDay);
    return dir;
}

// The filter callbacks capture this and read selecionado on each call, so the object must stay
// where it was built. The fields fs and selecionado come before the cursors, so they exist first
// and are destroyed last.
struct Cursors {
    explicit Cursors(qint64 n)
        : table(store::compromissoTable(), fs), alarm(store::compromissoTable(), fs) {
        const QString dir = tableDir(n);
        // The middle day of the table: for n = 1000, 1000 / 8 / 2 = 62 days on, giving "3/3/2000".
        selecionado = dayText(firstDay.addDays(n / perDay / 2));
        table.setDirectory(dir);
        table.onFilterRecord = [this](const db::Record& r) {
            return store::dayFilterAccepts(r, selecionado);
        };
        table.filterRange = [this] { return selecionado; };
        table.open();
        alarm.setDirectory(dir);
        alarm.open();
    }
    platform::FormatSettings fs = platform::FormatSettings::brazilianPortuguese();
    QString selecionado;
    db::Cursor table, alarm;
};

void BM_Refilter(benchmark::State& state) {
    Cursors c(state.range(0));
    for (auto _ : state) {
        c.table.refilter();
        benchmark::DoNotOptimize(c.table.rowCount());
    }
    if (c.table.rowCount() != perDay)
        state.SkipWithError("the day does not hold its appointments");
}

void BM_Nearest(benchmark::State& state) {
    const qint64 n = state.range(0);
    Cursors c(n);
    const qint64 days = n / perDay;
    qint64 i = 0;
    for (auto _ : state) {
        // 7919 shares no factor with the day counts used (125, 12,500, 125,000), so every day
        // comes up once before any repeats. With 125 days, i = 1 gives day 44 and i = 2 day 88.
        const QDate day = firstDay.addDays((i * 7919) % days);
        c.alarm.setKey();
        c.alarm.setFieldText(field::DataKey, dayText(day));
        // The built times all end in :30 without seconds, so a key such as 11:05:15 equals none of
        // them and the search has to settle on a neighbour.
        c.alarm.setFieldText(field::Hora,
                             QStringLiteral("11:%1:15").arg(i % 60, 2, 10, QChar('0')));
        c.alarm.gotoNearest();
        benchmark::DoNotOptimize(c.alarm.fieldText(field::Hora));
        ++i;
    }
}

void BM_Post(benchmark::State& state) {
    Cursors c(state.range(0));
    int i = 0;
    for (auto _ : state) {
        // A fresh day for each post, so the selected day never holds rows from earlier iterations.
        const QString day = dayText(postDay.addDays(i++));
        c.selecionado = day; // as Save does before it posts
        c.table.insert();
        c.table.setFieldText(field::Data, day);
        c.table.setFieldText(field::DataKey, day);
        c.table.setFieldText(field::Hora, QStringLiteral("10:00"));
        c.table.setFieldText(field::Descricao, QStringLiteral("Novo compromisso"));
        c.table.post();
    }
    if (c.table.fieldText(field::Data) != c.selecionado)
        state.SkipWithError("the posted record is not current");
}

// The Alarm group's search for the next appointment, through the agenda:
// by the table's key (the first at or after the key texts) and by moment
// (the first due at or after a day and time, whatever form the times were
// stored in); then one step of the walk over what fell due.
struct AgendaOn {
    // The table must be on disk before open, and tableDir sees to that while the members are
    // initialised.
    explicit AgendaOn(qint64 n) : days(n / perDay), agenda(tableDir(n), fs) { agenda.open(); }
    QDate day(qint64 i) const { return firstDay.addDays((i * 7919) % days); }
    platform::FormatSettings fs = platform::FormatSettings::brazilianPortuguese();
    qint64 days;
    store::Agenda agenda;
};

void BM_AgendaNearestByKey(benchmark::State& state) {
    AgendaOn a(state.range(0));
    qint64 i = 0;
    for (auto _ : state) {
        const auto found =
            a.agenda.nearest({a.day(i), QStringLiteral("11:%1:15").arg(i % 60, 2, 10, QChar('0'))});
        benchmark::DoNotOptimize(found);
        ++i;
    }
}

void BM_AgendaFirstDueByMoment(benchmark::State& state) {
    AgendaOn a(state.range(0));
    qint64 i = 0;
    for (auto _ : state) {
        const auto found = a.agenda.firstDue(a.day(i), QTime(11, int(i % 60), 15));
        benchmark::DoNotOptimize(found);
        ++i;
    }
}

void BM_AgendaAfterByKey(benchmark::State& state) {
    AgendaOn a(state.range(0));
    qint64 i = 0;
    for (auto _ : state) {
        const auto found = a.agenda.after({a.day(i), QStringLiteral("11:00")});
        benchmark::DoNotOptimize(found);
        ++i;
    }
}

void BM_AgendaDueAfterByMoment(benchmark::State& state) {
    AgendaOn a(state.range(0));
    qint64 i = 0;
    store::Appointment at;
    at.time = QTime(11, 0);
    at.slot.hora = QStringLiteral("11:00");
    for (auto _ : state) {
        // Only the day changes between iterations; 11:00 lies between the built 10:30 and 11:30.
        at.slot.day = a.day(i);
        const auto found = a.agenda.dueAfter(at);
        benchmark::DoNotOptimize(found);
        ++i;
    }
}

// A walk over one whole day and into the next, as after a suspend: per step.
void BM_AgendaWalkByKey(benchmark::State& state) {
    AgendaOn a(state.range(0));
    qint64 i = 0;
    for (auto _ : state) {
        auto at = a.agenda.nearest({a.day(i++), QStringLiteral("00:00")});
        // From 08:30, seven steps reach 15:30 and the eighth crosses into the next day; an empty
        // result ends the walk early.
        for (int step = 0; step < perDay && at; ++step)
            at = a.agenda.after(at->slot);
        benchmark::DoNotOptimize(at);
    }
    // One opening search plus eight steps make nine items an iteration, so the rate reads per
    // step.
    state.SetItemsProcessed(state.iterations() * (perDay + 1));
}

void BM_AgendaWalkByMoment(benchmark::State& state) {
    AgendaOn a(state.range(0));
    qint64 i = 0;
    for (auto _ : state) {
        auto at = a.agenda.firstDue(a.day(i++), QTime(0, 0));
        for (int step = 0; step < perDay && at; ++step)
            at = a.agenda.dueAfter(*at);
        benchmark::DoNotOptimize(at);
    }
    state.SetItemsProcessed(state.iterations() * (perDay + 1));
}

} // namespace

BENCHMARK(BM_AgendaWalkByKey)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AgendaWalkByMoment)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AgendaNearestByKey)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AgendaFirstDueByMoment)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AgendaAfterByKey)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AgendaDueAfterByMoment)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Refilter)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Nearest)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Post)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
