// The appointment model: what the windows and the sync see and change,
// in typed values, over the table's two cursors.
#include "store/agenda.h"
#include "store_fixture.h"

namespace lembrix::test {

namespace {

using store::Agenda;
using store::Appointment;
using store::Slot;

// Runs Agenda against a table in the fixture's temporary directory. Rows are planted through a
// separate cursor or a second Agenda, so the tests also cover what the model sees of changes it
// did not make itself. Results are compared as "date time description" strings, with the time
// exactly as stored, because "8:00" and "08:00" are different keys for the same time of day.
class AgendaTest : public StoreTest {
protected:
    // Each call opens another independent Agenda on the same directory, which lets a test play two
    // programs sharing one table.
    std::unique_ptr<Agenda> agenda() {
        auto a = std::make_unique<Agenda>(tmp.path(), fs);
        a->open();
        return a;
    }
    static QStringList named(const std::vector<Appointment>& list) {
        QStringList out;
        for (const Appointment& a : list)
            out << a.data + ' ' + a.slot.hora + ' ' + a.description;
        return out;
    }
    // An empty result becomes "none", so a table of cases can expect it like any row.
    static QString named(const std::optional<Appointment>& a) {
        return a ? named(std::vector<Appointment>{*a}).front() : QStringLiteral("none");
    }
};

TEST_F(AgendaTest, SaveStoresTheSlotTypedAndListsTheSavedDay) {
    add(*alarmCursor(), "5/3/2024", "09:00", "dentista");
    auto a = agenda();
    std::vector<Agenda::Change> heard;
    a->addListener([&](Agenda::Change c) { heard.push_back(c); });
    a->selectDay(QDate(2024, 3, 5));
    ASSERT_EQ(named(a->dayAppointments()), QStringList{"5/3/2024 09:00 dentista"});

    // The edit is filled through the day cursor, while date and time come only with save. The slot
    // lies on 7/3 and the selected day is 5/3, so the selection has to follow the saved row.
    a->beginNew();
    a->dayCursor().setFieldText(field::Descricao, "reunião");
    a->save(Slot::at(QDate(2024, 3, 7), QTime(14, 5), fs));
    EXPECT_EQ(a->selectedDay(), QDate(2024, 3, 7));
    EXPECT_EQ(named(a->dayAppointments()), QStringList{"7/3/2024 14:05 reunião"});
    EXPECT_EQ(heard, std::vector{Agenda::Change::Saved});
    const auto current = a->current();
    ASSERT_TRUE(current);
    // The slot keeps the time as text, "14:05", and the time member holds the parsed value.
    EXPECT_EQ(current->slot, (Slot{QDate(2024, 3, 7), "14:05"}));
    EXPECT_EQ(current->time, QTime(14, 5));

    // A slot already taken is refused, and nothing of it is stored.
    a->selectDay(QDate(2024, 3, 5));
    a->beginNew();
    a->dayCursor().setFieldText(field::Descricao, "outro");
    try {
        a->save(Slot::at(QDate(2024, 3, 7), QTime(14, 5), fs));
        FAIL() << "a taken slot was stored";
    } catch (const EngineError& e) {
        EXPECT_EQ(e.cause(), EngineError::Cause::KeyViolation);
    }
    a->cancelEdit();
    EXPECT_EQ(named(a->all()), QStringList({"5/3/2024 09:00 dentista", "7/3/2024 14:05 reunião"}));
    // Still the one Saved from the first save: selecting a day, the refused save and the cancel
    // announce nothing.
    EXPECT_EQ(heard.size(), 1u);
}

// Keys order times as text: "08:00" < "08:00:30" < "8:00". nearest takes the first row at or after
// the slot, or the last row if there is none; after takes only a strictly later key. From
// "08:00:00", which is not stored, both give "08:00:30", because "08:00" is a prefix and sorts
// before it.
TEST_F(AgendaTest, NearestAndAfterWalkTheKeyOrderWhateverFormTheTimeWasStoredIn) {
    auto table = alarmCursor();
    add(*table, "5/3/2024", "8:00", "another program's form");
    add(*table, "5/3/2024", "08:00", "a");
    add(*table, "5/3/2024", "08:00:30", "b");
    add(*table, "6/3/2024", "00:00", "c");
    auto a = agenda();
    const struct {
        Slot from;
        const char* nearest;
        const char* after;
    } cases[] = {
        {{QDate(2024, 3, 5), "08:00"}, "5/3/2024 08:00 a", "5/3/2024 08:00:30 b"},
        {{QDate(2024, 3, 5), "08:00:00"}, "5/3/2024 08:00:30 b", "5/3/2024 08:00:30 b"},
        {{QDate(2024, 3, 5), "08:00:30"},
         "5/3/2024 08:00:30 b",
         "5/3/2024 8:00 another program's form"},
        {{QDate(2024, 3, 5), "8:00"}, "5/3/2024 8:00 another program's form", "6/3/2024 00:00 c"},
        {{QDate(2024, 3, 4), "23:59:59"}, "5/3/2024 08:00 a", "5/3/2024 08:00 a"},
        // Past the last: the nearest stands on it, and nothing comes after.
        {{QDate(2024, 3, 7), "00:00"}, "6/3/2024 00:00 c", "none"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(named(a->nearest(c.from)), c.nearest) << c.from.hora.toStdString();
        EXPECT_EQ(named(a->after(c.from)), c.after) << c.from.hora.toStdString();
    }
    // Both forms name their own rows and read as the same time of day.
    EXPECT_EQ(a->nearest(Slot{QDate(2024, 3, 5), "8:00"})->time, QTime(8, 0));
    EXPECT_EQ(a->nearest(Slot{QDate(2024, 3, 5), "08:00"})->time, QTime(8, 0));
}

// The alarm's searches go by moment, however another program wrote the
// time; rows whose time is no time, and days holding only those, are passed over.
TEST_F(AgendaTest, FirstDueAndDueAfterGoByMomentWhateverFormTheTimeWasStoredIn) {
    // Text order would put "14:00" ahead of "8:00" and "9:05", so a search by key alone would give
    // the wrong first row. 7/3 holds only "zz", so a search from 6/3 00:00:01 must go on to 8/3.
    auto table = alarmCursor();
    add(*table, "5/3/2024", "14:00", "a");
    add(*table, "5/3/2024", "9:05", "b");
    add(*table, "5/3/2024", "08:00:30", "c");
    add(*table, "5/3/2024", "8:00", "d");
    add(*table, "5/3/2024", "xx", "no time");
    add(*table, "6/3/2024", "00:00", "f");
    add(*table, "7/3/2024", "zz", "no time either");
    add(*table, "8/3/2024", "10:00", "g");
    auto a = agenda();
    const QDate day(2024, 3, 5);
    const struct {
        QDate day;
        QTime from;
        const char* first;
    } cases[] = {
        {day.addDays(-1), QTime(23, 0), "5/3/2024 8:00 d"},
        {day, QTime(0, 0), "5/3/2024 8:00 d"},
        {day, QTime(8, 0), "5/3/2024 8:00 d"},
        {day, QTime(8, 0, 1), "5/3/2024 08:00:30 c"},
        {day, QTime(9, 0), "5/3/2024 9:05 b"},
        {day, QTime(9, 5, 1), "5/3/2024 14:00 a"},
        {day, QTime(14, 0, 1), "6/3/2024 00:00 f"},
        {day.addDays(1), QTime(0, 0, 1), "8/3/2024 10:00 g"},
        // Past the last: the latest by moment.
        {day.addDays(3), QTime(10, 0, 1), "8/3/2024 10:00 g"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(named(a->firstDue(c.day, c.from)), c.first) << c.from.toString().toStdString();

    QStringList walked;
    // The walk ends because dueAfter returns nothing past the last row, whereas firstDue falls
    // back to the latest one.
    for (auto at = a->firstDue(day, QTime(0, 0)); at; at = a->dueAfter(*at))
        walked << named(at);
    EXPECT_EQ(walked, QStringList({"5/3/2024 8:00 d", "5/3/2024 08:00:30 c", "5/3/2024 9:05 b",
                                   "5/3/2024 14:00 a", "6/3/2024 00:00 f", "8/3/2024 10:00 g"}));
    // Two forms of one moment are both walked, in key order.
    add(*table, "5/3/2024", "09:05", "b2");
    // "09:05" and "9:05" are the same moment, so the key text decides, and "09:05" comes first.
    // dueAfter must therefore compare moment and key together; going by moment alone, it would
    // skip the second row.
    const auto b2 = a->firstDue(day, QTime(9, 0));
    EXPECT_EQ(named(b2), "5/3/2024 09:05 b2");
    EXPECT_EQ(named(a->dueAfter(*b2)), "5/3/2024 9:05 b");

    // The grid keeps the table's order.
    a->selectDay(day);
    QStringList grid;
    for (const Appointment& listed : a->dayAppointments())
        grid << listed.slot.hora;
    // Unlike the due searches, the day's list keeps the row whose time cannot be read.
    EXPECT_EQ(grid, QStringList({"08:00:30", "09:05", "14:00", "8:00", "9:05", "xx"}));
}

TEST_F(AgendaTest, FirstDueOnAnEmptyTableIsNone) {
    auto a = agenda();
    // The fallback to the latest row has nothing to fall back on here.
    EXPECT_EQ(a->firstDue(QDate(2024, 3, 5), QTime(0, 0)), std::nullopt);
}

TEST_F(AgendaTest, PutReplacesWhatTheSlotHoldsAndABatchNotCommittedLeavesNothing) {
    add(*alarmCursor(), "5/3/2024", "08:00", "old");
    auto a = agenda();
    {
        Agenda::Batch batch(*a);
        // Only the slot and the description are given; the date text read back later comes from
        // the slot.
        a->put({{QDate(2024, 3, 5), "08:00"}, {}, "new", {}});
        a->put({{QDate(2024, 3, 6), "10:00"}, {}, "added", {}});
        // Inside the batch its own changes are visible: the first remove finds the row, the second
        // finds the slot already empty.
        EXPECT_TRUE(a->remove({QDate(2024, 3, 5), "08:00"}));
        EXPECT_FALSE(a->remove({QDate(2024, 3, 5), "08:00"}));
    } // rolled back
    // A separate Agenda shows what reached the table. It stays open and must also see the second
    // batch once that is committed.
    auto other = agenda();
    EXPECT_EQ(named(other->all()), QStringList{"5/3/2024 08:00 old"});
    {
        Agenda::Batch batch(*a);
        a->put({{QDate(2024, 3, 5), "08:00"}, {}, "new", {}});
        a->put({{QDate(2024, 3, 6), "10:00"}, {}, "added", {}});
        batch.commit();
    }
    EXPECT_EQ(named(other->all()), QStringList({"5/3/2024 08:00 new", "6/3/2024 10:00 added"}));
}

TEST_F(AgendaTest, ChangesByAnotherProgramAreHeardOnceAndTheDayReadsThem) {
    auto a = agenda();
    a->selectDay(QDate(2024, 3, 5));
    int elsewhere = 0;
    // The comparison adds 1 for Elsewhere and 0 for any other change.
    a->addListener([&](Agenda::Change c) { elsewhere += c == Agenda::Change::Elsewhere; });
    EXPECT_FALSE(a->noticeChangesElsewhere());
    // The put goes through a temporary second Agenda, so to the first one it is a change from
    // outside.
    agenda()->put({{QDate(2024, 3, 5), "08:00"}, {}, "by the sync", {}});
    EXPECT_TRUE(a->noticeChangesElsewhere());
    // Noticing a change uses it up: a second call with nothing new returns false and calls no
    // listener.
    EXPECT_FALSE(a->noticeChangesElsewhere());
    EXPECT_EQ(elsewhere, 1);
    a->rereadDay();
    EXPECT_EQ(named(a->dayAppointments()), QStringList{"5/3/2024 08:00 by the sync"});
}

} // namespace

} // namespace lembrix::test
